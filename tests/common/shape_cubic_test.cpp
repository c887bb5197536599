#include "numerics/shape_cubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune;

namespace {

struct Interpolant {
    std::vector<double> x, y, d;
    std::vector<CubicPiece> pieces;
    Interpolant(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys)) {
        const int n = static_cast<int>(x.size());
        d.resize(n);
        pieces.resize(n - 1);
        monotoneCubicPieces(x.data(), y.data(), n, d.data(), pieces.data());
    }
    CubicPoint at(double z) const { return piecePoint(pieces[pieceIndex(x.data(), static_cast<int>(x.size()), z)], z); }
};

// A grid of uneven steps, finer at the bottom like the asset grids.
std::vector<double> unevenGrid(int n, double top) {
    std::vector<double> g(n);
    for (int i = 0; i < n; ++i) g[i] = top * (i / double(n - 1)) * (i / double(n - 1)) + i;
    return g;
}

}  // namespace

TEST(ShapeCubic, ReproducesLinesAndPassesThroughTheData) {
    const std::vector<double> x = unevenGrid(9, 1000);
    std::vector<double> y;
    for (double v : x) y.push_back(3 - 0.25 * v);
    const Interpolant f(x, y);
    for (double z : {0.0, 0.3, 7.0, 123.4, 999.0, 1008.0}) {
        EXPECT_NEAR(f.at(z).value, 3 - 0.25 * z, 1e-12) << z;
        EXPECT_NEAR(f.at(z).slope, -0.25, 1e-14) << z;
    }
    const Interpolant g(x, {5, 1, 4, 1, 5, 9, 2, 6, 5});
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(g.at(x[i]).value, g.y[i], 1e-12) << i;
}

// On monotone data with sharp turns (a flat stretch, then a steep rise, as a
// value function shows where a floor stops binding) the interpolant stays
// monotone and within each data interval: no overshoot, no dip.
TEST(ShapeCubic, MonotoneDataGiveAMonotoneCurveWithoutOvershoot) {
    const std::vector<double> x = {0, 1, 2, 3, 3.5, 6, 10, 11};
    const std::vector<double> y = {-10, -10, -10, -2, -1.9, -1.8, -0.2, -0.1};
    const Interpolant f(x, y);
    double last = -INFINITY;
    for (int k = 0; k <= 1100; ++k) {
        const double z = k * 0.01;
        const CubicPoint p = f.at(z);
        const int j = pieceIndex(x.data(), 8, z);
        EXPECT_GE(p.value, last - 1e-12) << z;
        EXPECT_GE(p.slope, -1e-12) << z;
        EXPECT_GE(p.value, std::min(y[j], y[j + 1]) - 1e-12) << z;
        EXPECT_LE(p.value, std::max(y[j], y[j + 1]) + 1e-12) << z;
        last = p.value;
    }
    EXPECT_EQ(f.d[1], 0);  // flat on both sides: slope 0
    EXPECT_NEAR(f.at(1.5).value, -10, 1e-12);
}

// A smooth increasing concave function: values to third order in the step,
// slopes to second order (halving the steps cuts the slope error about
// fourfold), and the curvature keeps its sign away from the ends.
TEST(ShapeCubic, ConvergesOnSmoothConcaveData) {
    auto f = [](double a) { return -1 / (a + 1); };
    auto df = [](double a) { return 1 / ((a + 1) * (a + 1)); };
    double slopeError[2];
    for (int r = 0; r < 2; ++r) {
        const int n = r == 0 ? 21 : 41;
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) x[i] = 4.0 * i / (n - 1), y[i] = f(x[i]);
        const Interpolant p(x, y);
        double worstValue = 0, worstSlope = 0;
        for (int k = 0; k < 400; ++k) {
            const double z = 0.5 + 3.0 * k / 400;
            const CubicPoint q = p.at(z);
            worstValue = std::max(worstValue, std::fabs(q.value - f(z)));
            worstSlope = std::max(worstSlope, std::fabs(q.slope - df(z)) / df(z));
            EXPECT_LT(q.curvature, 0) << n << " " << z;
        }
        EXPECT_LT(worstValue, r == 0 ? 2e-5 : 3e-6) << n;
        slopeError[r] = worstSlope;
    }
    EXPECT_LT(slopeError[0], 1e-2);
    EXPECT_LT(slopeError[1], slopeError[0] / 3);
}

TEST(ShapeCubic, TwoKnotsAndEndSlopes) {
    const Interpolant two({1, 3}, {2, 6});
    EXPECT_EQ(two.d[0], 2);
    EXPECT_EQ(two.d[1], 2);
    EXPECT_NEAR(two.at(2).value, 4, 1e-15);
    // Data that turn at the second knot: the end slope is cut to 3 times the
    // end secant; data whose three-point slope has the wrong sign get 0.
    const Interpolant turn({0, 1, 2}, {0, 1, 0});
    EXPECT_EQ(turn.d[1], 0);
    EXPECT_LE(std::fabs(turn.d[0]), 3.0);
    const Interpolant wrong({0, 1, 1.1}, {0, 0.01, 1});
    EXPECT_EQ(wrong.d[0], 0);
}
