// Simulated people whose wealth reaches the top of the grid the decision
// rules are tabulated on: the rules there are extrapolated (or, for a choice
// on the grid, cut off at its top), so a run says so in one warning line.
#pragma once

#include <string>
#include <vector>

#include "formats/matrix_file.h"

namespace kestrune {

struct GridTopReach {
    long long personPeriods = 0;  // living person-periods at the top or above
    std::vector<int> ages;        // their ages, ascending, each once
};

// The person-periods t >= 1 of the panel `wealth` ((numSimPeriods + 1) x
// numSim, period by period) whose simulated status (`status`, the same
// shape) is 1 or 2 and whose value is `top` or more, of the people living in
// period 0 with wealth below `top` there: the model's own wealth reaching
// the top (a sample's wealth given above it is the user's choice, visible in
// the inputs). The age of period t is the whole age of period 0
// (floor(agesim96 + 0.0001)) plus t.
GridTopReach gridTopReach(const Matrix& wealth, const Matrix& status, const Matrix& agesim96, int numSim,
                          int numSimPeriods, double top);

// Ages as runs: "84 to 90, 95".
std::string ageRanges(const std::vector<int>& ages);

// The warning line, or "" when nobody reaches the top: "<program>: warning:
// simulated <wealthReaches> the top of the <grid> (<top>) in N living
// person-periods, at ages A; results there are extrapolated\n", with
// wealthReaches "assets reach" or "cash on hand reaches".
std::string gridTopWarning(const char* program, const char* wealthReaches, const char* grid, double top,
                           const GridTopReach& reach);

}  // namespace kestrune
