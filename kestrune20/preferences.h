// Utility of consumption by health, and of the bequest left by each pair of
// cash on hand and consumption, tabulated on the grids for the solver.
#pragma once

#include "kestrune20/model.h"

namespace kestrune20 {

// base^exponent; a square is the correctly rounded product.
double power(double base, double exponent);

// utilityTable[h][j]: utility of consumA[j] in health h, scaled by 1 + delta * h.
void buildUtilityTable(Model& model);

// bequestTable[i][j]: utility of the net bequest xA[i] - consumA[j], for the
// consumption points not above xA[i] (the others stay 0 and are never read).
void buildBequestTable(Model& model);

}  // namespace kestrune20
