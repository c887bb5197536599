// Which simulated person-periods reach the top of a grid, and the one line
// that says so.
#include "common/grid_top.h"

#include <gtest/gtest.h>

namespace {

using kestrune::Matrix;

Matrix panel(int rows, int cols, std::vector<double> values) { return Matrix{rows, cols, std::move(values)}; }

// Three people over three periods: only living periods (status 1 or 2) at
// the top or above count, whatever the dead or unsimulated hold.
TEST(GridTop, CountsLivingPersonPeriodsAtTheTopWithTheirAges) {
    const Matrix wealth = panel(3, 3, {100, 2e6, 5e6,  //
                                       2e6, 2e6, 2e6,  //
                                       1e5, 2.5e6, 2e6});
    const Matrix status = panel(3, 3, {1, 2, 3,  //
                                       2, 0, 3,  //
                                       1, 0, 3});
    const Matrix ages = panel(3, 1, {80, 70.99995, 90});
    const kestrune::GridTopReach r = kestrune::gridTopReach(wealth, status, ages, 3, 2, 2e6);
    EXPECT_EQ(r.personPeriods, 2);  // person 1 at age 71 and person 0 at 81
    EXPECT_EQ(r.ages, (std::vector<int>{71, 81}));
    EXPECT_EQ(kestrune::gridTopWarning("kestrune45", "assets reach", "asset grid", 2e6, r),
              "kestrune45: warning: simulated assets reach the top of the asset grid (2000000) in 2 living "
              "person-periods, at ages 71, 81; results there are extrapolated\n");
    EXPECT_EQ(kestrune::gridTopWarning("kestrune45", "assets reach", "asset grid", 2e6, {}), "");
}

TEST(GridTop, AgesAreWrittenAsRuns) {
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{}, ""},
        {{84}, "84"},
        {{84, 85}, "84, 85"},
        {{84, 85, 86, 87, 90, 92, 93, 94}, "84 to 87, 90, 92 to 94"},
    };
    for (const auto& [ages, text] : cases) EXPECT_EQ(kestrune::ageRanges(ages), text);
}

}  // namespace
