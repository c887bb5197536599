// Which simulated person-periods reach the top of a grid, and the one line
// that says so.
#include "driver/grid_top.h"

#include <gtest/gtest.h>

namespace {

using kestrune::Matrix;

Matrix panel(int rows, int cols, std::vector<double> values) { return Matrix{rows, cols, std::move(values)}; }

// Four people over three periods: only living periods after period 0 (status
// 1 or 2) at the top or above count, of people below the top in period 0;
// whatever the dead, the unsimulated and those given wealth above the top hold.
TEST(GridTop, CountsLivingPersonPeriodsThatReachTheTopWithTheirAges) {
    const Matrix wealth = panel(3, 4, {100, 1e6, 5e6, 2.1e6,  //
                                       2e6, 2e6, 2e6, 2.05e6,  //
                                       3e6, 2.5e6, 2e6, 2.01e6});
    const Matrix status = panel(3, 4, {1, 2, 3, 1,  //
                                       2, 2, 3, 1,  //
                                       1, 0, 3, 1});
    const Matrix ages = panel(4, 1, {80, 70.99995, 90, 75});
    const kestrune::GridTopReach r = kestrune::gridTopReach(wealth, status, ages, 4, 2, 2e6);
    EXPECT_EQ(r.personPeriods, 3);  // person 0 at ages 81 and 82, person 1 at 72
    EXPECT_EQ(r.ages, (std::vector<int>{72, 81, 82}));
    EXPECT_EQ(kestrune::gridTopWarning("kestrune45", "assets reach", "asset grid", 2e6, r),
              "kestrune45: warning: simulated assets reach the top of the asset grid (2000000) in 3 living "
              "person-periods, at ages 72, 81, 82; results there are extrapolated\n");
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
