// Euler-equation errors of a continuous solution: at a state whose choice is
// interior, the consumption that the Euler equation implies from next
// period's consumption rule (interpolated in cash on hand as the simulation
// interpolates it), relative to the chosen consumption.
#pragma once

#include <vector>

#include "driver/accuracy.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// At state (g, t, s, h, z) and cash point i with chosen consumption c, the
// Euler equation implies the consumption whose marginal utility equals the
// discounted expected marginal value of savings: the bequest's, and for each
// next-period term not at the floor the resources' slope times the marginal
// utility of next period's consumption (no such terms in the last period).
// The error is log10 |implied / c - 1|.

// The consumption the Euler equation implies at that state (infinite when the
// marginal value of savings is not positive).
double impliedConsumption(const Model& model, int g, int t, int s, int h, int z, int i);

// The log10 errors of every interior choice, summed by model period 0 .. 32
// (both sexes); a point without an implied consumption is left out.
std::vector<kestrune::EulerErrorSummary> eulerErrors(const Model& model, const ContinuousSolution& solution);

}  // namespace kestrune20
