// Euler-equation errors of solved decision rules: at every interior state
// (off the floor, next-period assets strictly between 0 and their upper
// bound, and every next state off the floor at the grid points around them)
// the consumption that the Euler equation implies,
//   c* = (beta surv R E[c'^-nu] + (1 - surv) beta B'(a'))^(-1/nu),
// against the rule's consumption c. R is the after-tax gross return at the
// margin (1 + mu_r (1 - marginal tax rate of next period's income)), c' next
// period's consumption rule interpolated linearly in assets, B' the slope of
// the bequest utility (after the estate tax). The marginal utility of total
// spending is that of consumption at the within-period split.
#pragma once

#include <vector>

#include "driver/accuracy.h"
#include "numerics/tax_bequest.h"
#include "kestrune45/model.h"

namespace kestrune45 {

// The marginal rate of the income tax at pre-tax income y (the rate of the
// bracket afterTaxIncome uses for y).
double marginalTaxRate(const kestrune::TaxSchedule& tax, double y);

// One summary per age index (both sexes together). Independent of the
// thread count: each slice is summed in order and the slices merged in order.
std::vector<kestrune::EulerErrorSummary> eulerErrors(const Model& model);

}  // namespace kestrune45
