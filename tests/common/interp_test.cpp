/*
 * Checks the grid search, linear interpolation, cumulative rows of probabilities and the row view
 * over a flat panel. They meet in the draw test: cdfRows writes each row with a leading zero, and
 * the index interpWeight finds on that row is the state drawn.
 */
#include "numerics/interp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;

TEST(Locate, AscendingAndDescendingGrids) {
    const double up[] = {0, 1, 2, 3};
    const double down[] = {3, 2, 1, 0};
    struct Case {
        double x;
        int upIndex, downIndex;
    };
    // A value on an inner grid point belongs to the interval before it: 1 gives 0 on the ascending
    // grid (0 to 1) and 1 on the descending one (2 to 1). Values beyond the grid get the end
    // interval.
    const Case cases[] = {{-5, 0, 2}, {-1, 0, 2}, {0, 0, 2}, {0.5, 0, 2}, {1, 0, 1}, {1.5, 1, 1},
                          {2, 1, 0},  {2.5, 2, 0}, {3, 2, 0}, {5, 2, 0},   {7, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(locate(up, c.x, 4), c.upIndex) << c.x;
        EXPECT_EQ(locate(down, c.x, 4), c.downIndex) << c.x;
    }
    EXPECT_EQ(locate(up, NAN, 4), 0);
    const double two[] = {1, 5};
    for (double x : {-1.0, 1.0, 3.0, 5.0, 9.0}) EXPECT_EQ(locate(two, x, 2), 0);
    const double flat[] = {2, 2, 2};  // equal end points count as ascending
    EXPECT_EQ(locate(flat, 3, 3), 1);
}

TEST(Interp, LinearAndWeights) {
    const double g[] = {0, 1, 2, 3};
    const double f[] = {10, 20, 30, 40};
    EXPECT_EQ(interpLinear(f, g, 1.5, 4), 25);
    // Outside the grid the end segment's line goes on: with slope 10, 10 - 10 = 0 at -1 and 40 +
    // 20 = 60 at 5.
    EXPECT_EQ(interpLinear(f, g, -1, 4), 0);
    EXPECT_EQ(interpLinear(f, g, 5, 4), 60);
    struct Case {
        double x;
        int index;
        double weight;
    };
    // The weight belongs to the interval's first point and is not clamped: at 4 it is (3 - 4) / 1
    // = -1.
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{1.5, 1, 0.5}, Case{-1, 0, 2}, Case{4, 2, -1}}) {
        const GridWeight w = interpWeight(g, c.x, 4);
        EXPECT_EQ(w.index, c.index) << c.x;
        EXPECT_EQ(w.weight, c.weight) << c.x;
    }
}

TEST(CdfRows, RunningSumsAndDraws) {
    const double P[] = {0.25, 0.25, 0.25, 0.25, 0.1, 0.2, 0.3, 0.4};
    double Q[10];
    cdfRows(2, 4, P, Q);
    // The sums are spelled out in the order they are accumulated, because 0.1 + 0.2 is not exactly
    // 0.3 and the comparison is exact.
    const double expect[] = {0, 0.25, 0.5, 0.75, 1, 0, 0.1, 0.1 + 0.2, 0.1 + 0.2 + 0.3, 0.1 + 0.2 + 0.3 + 0.4};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Q[i], expect[i]) << i;
    struct Case {
        double u;
        int state;
    };
    for (const Case& c : {Case{0, 0}, Case{-0.3, 0}, Case{0.25, 0}, Case{0.2500001, 1}, Case{0.999, 3}, Case{1, 3},
                          Case{1.7, 3}})
        EXPECT_EQ(interpWeight(Q, c.u, 5).index, c.state) << c.u;

    double eighths[8], Q8[9];
    for (double& p : eighths) p = 0.125;
    cdfRows(1, 8, eighths, Q8);
    for (int j = 0; j <= 8; ++j) EXPECT_EQ(Q8[j], 0.125 * j);
}

TEST(Panels, RowViewAndZeroColumn) {
    Matrix m = newColumnMatrix(6);
    EXPECT_EQ(m.rows, 6);
    EXPECT_EQ(m.cols, 1);
    EXPECT_EQ(m.data, std::vector<double>(6, 0.0));
    auto rows = rowPointers(m.data.data(), 3, 2);
    ASSERT_EQ(rows.size(), 3u);
    rows[2][1] = 9;
    rows[1][0] = 4;
    EXPECT_EQ(m.data[5], 9);
    EXPECT_EQ(m.data[2], 4);
    EXPECT_TRUE(newColumnMatrix(0).data.empty());
}
