/*
 * Checks the log10 error measure on hand-computed pairs, and the text report built from per-age
 * summaries against its exact expected text.
 */
#include "driver/accuracy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/common/test_dir.h"

using namespace kestrune;

TEST(Accuracy, EulerErrorLog10) {
    EXPECT_NEAR(eulerErrorLog10(100, 100.1), -3, 1e-9);
    EXPECT_NEAR(eulerErrorLog10(100, 99.99), -4, 1e-9);
    EXPECT_DOUBLE_EQ(eulerErrorLog10(2, 4), 0);
    // Equal arguments would give log10(0), minus infinity, so the result is pinned at -17 instead.
    EXPECT_EQ(eulerErrorLog10(7, 7), -17);
    EXPECT_TRUE(std::isnan(eulerErrorLog10(0, 1)));
    EXPECT_TRUE(std::isnan(eulerErrorLog10(1, -1)));
    EXPECT_TRUE(std::isnan(eulerErrorLog10(1, NAN)));
    EXPECT_TRUE(std::isnan(eulerErrorLog10(INFINITY, 1)));
}

TEST(Accuracy, ReportFormat) {
    kestrune::testing::TempDir dir;
    std::vector<EulerErrorSummary> ages(3);
    ages[0].add(-4);
    ages[0].add(-6);
    ages[2].add(-3.25);
    const std::string path = dir.file("accuracy.txt");
    // The last row weighs by points, not by age: (-4 - 6 - 3.25) / 3 = -4.4167, where averaging
    // the two age means would give -4.125. An age without points prints dashes.
    writeAccuracyReport(path, "kestrune45, continuous solver", ages);
    EXPECT_EQ(kestrune::testing::readText(path),
              "# kestrune45, continuous solver\n"
              "# log10 |c_implied / c - 1| at interior points; -17 stands for no error\n"
              "# age      points   mean_log10    max_log10\n"
              "    0           2      -5.0000      -4.0000\n"
              "    1           0            -            -\n"
              "    2           1      -3.2500      -3.2500\n"
              "  all           3      -4.4167      -3.2500\n");
}
