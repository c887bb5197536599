// The criterion, the sandwich covariance, the over-identification test and
// the sensitivity on linear moments m(theta) = A theta + b, whose answers
// are worked out by hand below.
#include <gtest/gtest.h>

#include <cmath>

#include "estimate/criterion.h"
#include "estimate/distributions.h"
#include "estimate/inference.h"

namespace kestrune::estimate {
namespace {

DenseMatrix column(std::vector<double> v) {
    DenseMatrix m(static_cast<int>(v.size()), 1);
    m.data = std::move(v);
    return m;
}

TEST(Criterion, QuadraticFormAndEmptyCells) {
    MomentTargets t;
    t.names = {"a", "b"};
    t.runIndex = {2, 0};
    t.data = {1.0, 2.0};
    t.variances = {1, 1};
    t.weights = DenseMatrix(2, 2);
    t.weights.data = {2, 1, 1, 3};
    // g = (4 - 1, 1 - 2) = (3, -1): g'Wg = 2*9 + 2*(3)(-1)*1 + 3*1 = 15.
    EXPECT_EQ(criterionOf(t, {1.0, 99.0, 4.0}), 15.0);
    EXPECT_EQ(criterionOf(t, {NAN, 99.0, 4.0}), HUGE_VAL);
}

// One parameter, three moments a = (1, 2, 3), unit variances, W = I:
// G'WG = 14, V = s / 14 with s = 1 + 100 / 400.
TEST(Inference, SandwichWithInverseVariances) {
    const DenseMatrix g = column({1, 2, 3});
    DenseMatrix w(3, 3);
    for (int i = 0; i < 3; ++i) w(i, i) = 1;
    // theta* = a'd / a'a for d = (1.1, 1.9, 3.2): 14.5 / 14; g = a theta* - d.
    const double theta = 14.5 / 14;
    const std::vector<double> dev = {theta - 1.1, 2 * theta - 1.9, 3 * theta - 3.2};
    const Inference r = inferenceAt(g, w, diagonalMatrix({1, 1, 1}), dev, 100, 400);
    EXPECT_DOUBLE_EQ(r.simulationCorrection, 1.25);
    EXPECT_DOUBLE_EQ(r.covariance(0, 0), 1.25 / 14);
    EXPECT_DOUBLE_EQ(r.standardErrors[0], std::sqrt(1.25 / 14));
    const double j = (dev[0] * dev[0] + dev[1] * dev[1] + dev[2] * dev[2]) / 1.25;
    EXPECT_DOUBLE_EQ(r.j, j);
    EXPECT_EQ(r.degreesOfFreedom, 2);
    // chi-square(2): Pr(> J) = exp(-J / 2).
    EXPECT_NEAR(r.pValue, std::exp(-j / 2), 1e-15);
    // Sensitivity -(G'WG)^-1 G'W = -a / 14, scaled by sd_j / se.
    for (int m = 0; m < 3; ++m) {
        EXPECT_DOUBLE_EQ(r.sensitivity(0, m), -(m + 1) / 14.0);
        EXPECT_DOUBLE_EQ(r.scaledSensitivity(0, m), -(m + 1) / 14.0 / std::sqrt(1.25 / 14));
    }
}

// A full weighting matrix and unequal variances: a'W = (4, 5, 3), a'Wa = 23,
// a'W Omega W a = 16 + 25*4 + 9*9 = 197, so V = s 197 / 23^2.
TEST(Inference, SandwichWithFullWeights) {
    const DenseMatrix g = column({1, 2, 3});
    DenseMatrix w(3, 3);
    w.data = {2, 1, 0, 1, 2, 0, 0, 0, 1};
    const Inference r = inferenceAt(g, w, diagonalMatrix({1, 4, 9}), {0, 0, 0}, 400, 400);
    EXPECT_DOUBLE_EQ(r.covariance(0, 0), 2.0 * 197 / (23.0 * 23));
    EXPECT_DOUBLE_EQ(r.sensitivity(0, 1), -5.0 / 23);
    EXPECT_EQ(r.j, 0.0);
    EXPECT_EQ(r.pValue, 1.0);
}

// Two parameters of very different scales (a discount factor and a floor in
// dollars) are not taken for a singular problem; a parameter no moment
// moves is.
TEST(Inference, ScalesAndSingularity) {
    DenseMatrix g(3, 2);
    g.data = {1, 2e-6, 0, 1e-6, 1, 0};  // columns (1, 0, 1) and (2, 1, 0) * 1e-6
    DenseMatrix w(3, 3);
    for (int i = 0; i < 3; ++i) w(i, i) = 1;
    const Inference r = inferenceAt(g, w, diagonalMatrix({1, 1, 1}), {0, 0, 0}, 100, 100);
    EXPECT_FALSE(r.singular);
    // G'G = [[2, 2e-6], [2e-6, 5e-12]]: det 6e-12, inverse [[5e-12, -2e-6], [-2e-6, 2]] / 6e-12; s = 2.
    EXPECT_NEAR(r.covariance(0, 0), 2 * 5e-12 / 6e-12, 1e-12);
    EXPECT_NEAR(r.covariance(1, 1) / (2 * 2 / 6e-12), 1, 1e-9);
    EXPECT_EQ(r.degreesOfFreedom, 1);

    DenseMatrix flat(3, 2);
    flat.data = {1, 0, 2, 0, 3, 0};
    const Inference s = inferenceAt(flat, w, diagonalMatrix({1, 1, 1}), {0, 0, 0}, 100, 100);
    EXPECT_TRUE(s.singular);
    EXPECT_TRUE(std::isnan(s.standardErrors[0]));
}

TEST(Inference, CentralDifferencesOfLinearMoments) {
    const std::vector<double> theta = {0.95, 0};
    const std::vector<double> h = differenceSteps(theta, 0.01);
    EXPECT_EQ(h[0], 0.01 * 0.95);
    EXPECT_EQ(h[1], 0.01);
    const auto points = jacobianPoints(theta, h);
    ASSERT_EQ(points.size(), 4u);
    // m(theta) = (3 t0 - t1, 0.5 t1): G = [[3, -1], [0, 0.5]].
    std::vector<std::vector<double>> moments;
    for (const auto& p : points) moments.push_back({3 * p[0] - p[1], 0.5 * p[1]});
    moments[3].clear();  // the run at theta - h e_1 failed
    const DenseMatrix g = jacobianFromPoints(points, moments, 2);
    EXPECT_NEAR(g(0, 0), 3, 1e-12);
    EXPECT_NEAR(g(1, 0), 0, 1e-12);
    EXPECT_TRUE(std::isnan(g(0, 1)));
}

}  // namespace
}  // namespace kestrune::estimate
