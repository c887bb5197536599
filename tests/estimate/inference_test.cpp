// The criterion, the sandwich covariance, the over-identification test and
// the sensitivity on linear moments m(theta) = A theta + b, whose answers
// are worked out by hand below.
#include <gtest/gtest.h>

#include <cmath>

#include "estimate/criterion.h"
#include "estimate/distributions.h"
#include "estimate/inference.h"
#include "estimate/moment_set.h"
#include "numerics/moments.h"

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

// Two moments that load on one parameter alike, m = (theta, theta) + e, with
// correlated errors: Omega = [[1, rho], [rho, 1]]. At the minimum g = (d, -d)
// for any symmetric W, B = (1/2, 1/2), V = c (1 + rho) / 2, and the
// deviations' covariance S = c (1 - rho) / 2 [[1, -1], [-1, 1]] gives
// J = g'S^+g = 2 d^2 / (c (1 - rho)) with one degree of freedom: Hansen's J
// with W = Omega^-1 is the same number; the variances alone would give
// 2 d^2 / c, off by 1 / (1 - rho).
TEST(Inference, CorrelatedMomentsClosedForm) {
    const DenseMatrix g = column({1, 1});
    const double d = 0.3, c = 1.5;
    const std::vector<double> dev = {d, -d};
    for (double rho : {0.0, 0.5, 0.9, -0.6}) {
        DenseMatrix omega(2, 2);
        omega.data = {1, rho, rho, 1};
        DenseMatrix optimal;
        ASSERT_TRUE(invert(omega, optimal));
        const DenseMatrix identity = diagonalMatrix({1, 1});
        const double j = 2 * d * d / (c * (1 - rho));
        for (const auto& [w, exact] : {std::pair{identity, false}, std::pair{optimal, true}, std::pair{optimal, false}}) {
            const Inference r = inferenceAt(g, w, omega, dev, 50, 100, exact);
            EXPECT_NEAR(r.covariance(0, 0), c * (1 + rho) / 2, 1e-14) << rho;
            EXPECT_NEAR(r.j, j, 1e-12 * j) << rho << " " << exact;
            EXPECT_EQ(r.degreesOfFreedom, 1) << rho << " " << exact;
            EXPECT_EQ(r.test, exact ? OverIdentificationTest::optimal : OverIdentificationTest::generalised);
            EXPECT_NEAR(r.pValue, std::erfc(std::sqrt(j / 2)), 1e-12) << rho;  // chi-square(1)
        }
    }
}

// A full Omega with W = I, three moments and one parameter: V against the
// sandwich multiplied out by hand, the drop-one shifts against the
// estimates without each moment, worked out by hand.
TEST(Inference, SandwichWithFullCovarianceAndDropOne) {
    const DenseMatrix g = column({1, 2, 2});
    DenseMatrix omega(3, 3);
    omega.data = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    // a = (1, 2, 2): a'a = 9, B = a / 9, a'Omega a = 2 + 12 + 16 + 2 (2 + 0 + 4) = 42; V = c 42 / 81.
    // Data d = (1, 1, 3) at theta = 0: g = a theta* - d with theta* = a'd / 9 = 9 / 9 = 1.
    const std::vector<double> dev = {0, 1, -1};
    const Inference r = inferenceAt(g, diagonalMatrix({1, 1, 1}), omega, dev, 100, 100);
    EXPECT_DOUBLE_EQ(r.covariance(0, 0), 2.0 * 42 / 81);
    // The estimate a'd / a'a over the other two moments.
    const double without[3] = {(2.0 + 6) / 8, (1.0 + 6) / 5, (1.0 + 2) / 5};
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r.dropOneShift(0, j), without[j] - 1, 1e-15) << j;
    EXPECT_NEAR(r.sensitivity(0, 2), -2.0 / 9, 1e-16);
}

// The pseudo-inverse of a singular positive semi-definite matrix: the rank
// found, and S S^+ S = S whatever the scale of each row.
TEST(PseudoInverse, SingularAndScaled) {
    // S = L L' with L = [[1, 0], [2, 0], [1, 1]] * diag(scale): rank 2 of 3.
    const std::vector<double> scale = {1e-3, 1.0, 1e4};
    DenseMatrix l(3, 2);
    l.data = {1 * scale[0], 0, 2 * scale[1], 0, 1 * scale[2], 1 * scale[2]};
    const DenseMatrix s = multiply(l, transpose(l));
    const PseudoInverse p = pseudoInverseScaled(s, scale, 1e-10);
    EXPECT_EQ(p.rank, 2);
    const DenseMatrix back = multiply(multiply(s, p.inverse), s);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(back(i, j), s(i, j), 1e-9 * std::sqrt(s(i, i) * s(j, j))) << i << j;
    // A floor raises the small eigenvalues of a full-rank matrix: no longer its inverse.
    DenseMatrix near = diagonalMatrix({1, 1e-10});
    const PseudoInverse f = pseudoInverseScaled(near, {1, 1}, 1e-12, 1e-8);
    EXPECT_EQ(f.rank, 2);
    EXPECT_EQ(f.raised, 1);
    EXPECT_NEAR(f.inverse(1, 1), 1e8, 1e-4);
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

namespace kestrune::estimate {
namespace {

// A hand-built sample of draws: b identical to a, c = a + 2 b2 (a linear
// combination), d independent of them; the cleaning finds b identical and
// c collinear, drops both by default, keeps c with collinear = "keep".
TEST(MomentSet, IdenticalAndCollinearMomentsFound) {
    const int draws = 40;
    MomentDraws d;
    d.draws = draws;
    d.moments = 5;
    for (int b = 0; b < draws; ++b) {
        const double a = std::sin(b * 1.3), a2 = std::cos(b * 0.7), x = std::sin(b * b * 0.37);
        for (double v : {a, a2, a, a + 2 * a2, x}) d.values.push_back(v);
    }
    const Matrix cov = drawCovariance(d, {0, 1, 2, 3, 4});
    const std::vector<std::string> names = {"meanOopMedical:70-74:1", "meanAssets:70-74:1", "meanTotalMedical:70-74:1",
                                            "meanAssets:all:1", "shareOnFloor:70-74:1"};
    for (bool keep : {false, true}) {
        MomentTargets t;
        t.names = names;
        t.runIndex = {0, 1, 2, 3, 4};
        t.data = {5, 7, 5, 19, 0.1};
        t.variances.resize(5);
        for (int j = 0; j < 5; ++j) t.variances[j] = cov.data[j * 5 + j];
        t.covariance = DenseMatrix(5, 5);
        t.covariance.data = cov.data;
        t.weights = diagonalMatrix({1, 2, 3, 4, 5});
        const MomentSetReport r = cleanMomentSet(t, keep);
        EXPECT_EQ(r.identical, 1);
        EXPECT_EQ(r.collinear, 1);
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0], "meanTotalMedical:70-74:1: the same number as 'meanOopMedical:70-74:1' in every "
                              "bootstrap draw and in the data; dropped");
        EXPECT_EQ(r.lines[1].rfind("meanAssets:all:1: a linear combination of the moments before it (", 0), 0u);
        EXPECT_EQ(r.lines[1].substr(r.lines[1].size() - 6), keep ? "; kept" : "ropped");
        const std::vector<std::string> left = keep ? std::vector<std::string>{names[0], names[1], names[3], names[4]}
                                                   : std::vector<std::string>{names[0], names[1], names[4]};
        EXPECT_EQ(t.names, left);
        const int last = static_cast<int>(t.names.size()) - 1;
        EXPECT_EQ(t.weights(last, last), 5.0);  // rows and columns follow
        EXPECT_EQ(t.covariance(1, 1), cov.data[1 * 5 + 1]);
    }
    // The same value in every draw but another in the data: not identical.
    MomentTargets t;
    t.names = {names[0], names[2]};
    t.runIndex = {0, 1};
    t.data = {5, 5.5};
    t.variances = {cov.data[0], cov.data[0]};
    t.covariance = DenseMatrix(2, 2, cov.data[0]);
    t.weights = diagonalMatrix({1, 1});
    const MomentSetReport r = cleanMomentSet(t, false);
    EXPECT_EQ(r.identical, 0);
    EXPECT_EQ(r.collinear, 1);  // but a linear combination (a copy) of the first
}

}  // namespace
}  // namespace kestrune::estimate
