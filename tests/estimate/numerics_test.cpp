// The estimator's numerical helpers against values computed independently:
// Sobol points, the incomplete gamma functions, matrix inversion.
#include <gtest/gtest.h>

#include <cmath>

#include "estimate/dense_matrix.h"
#include "estimate/distributions.h"
#include "estimate/sobol.h"

namespace kestrune::estimate {
namespace {

// Unscrambled Sobol points of the Joe-Kuo direction numbers, in Gray-code
// order, as published implementations give them.
TEST(Sobol, KnownPoints) {
    // The expected vectors below have 21 coordinates and are compared whole, so the equality also
    // pins the sequence's largest dimension at 21.
    SobolSequence s(kSobolMaxDimensions);
    std::vector<std::vector<double>> points;
    // The origin counts as point 0, so an index here is the position in the sequence. The first
    // 1024 = 2^10 points have coordinates that are multiples of 1/1024, which a double holds
    // exactly; that is why the checks need no tolerance.
    for (int i = 0; i < 1024; ++i) points.push_back(s.next());
    for (double v : points[0]) EXPECT_EQ(v, 0.0);
    for (double v : points[1]) EXPECT_EQ(v, 0.5);
    // The first coordinate can be worked by hand: the Gray code of 4 is 4 ^ 2 = 6, binary 110, and
    // its bits mirrored about the point give 1/4 + 1/8 = 0.375.
    const std::vector<double> p4 = {0.375, 0.375, 0.625, 0.875, 0.375, 0.125, 0.375, 0.875, 0.875, 0.625, 0.875,
                                    0.375, 0.375, 0.625, 0.375, 0.875, 0.375, 0.875, 0.875, 0.125, 0.125};
    const std::vector<double> p8 = {0.1875, 0.3125, 0.9375, 0.4375, 0.5625, 0.3125, 0.4375,
                                    0.9375, 0.9375, 0.3125, 0.6875, 0.0625, 0.9375, 0.9375,
                                    0.8125, 0.9375, 0.8125, 0.8125, 0.9375, 0.3125, 0.1875};
    const std::vector<double> p100 = {0.4140625, 0.2578125, 0.7734375, 0.7265625, 0.8828125, 0.7421875, 0.0234375,
                                      0.4765625, 0.6328125, 0.6953125, 0.4609375, 0.6796875, 0.4765625, 0.8515625,
                                      0.3203125, 0.4921875, 0.6796875, 0.7421875, 0.8359375, 0.3359375, 0.7578125};
    // The last of the 1024 points: the Gray code of 1023 is 512, a single bit, so the first
    // coordinate is 1/1024.
    const std::vector<double> p1023 = {0.0009765625, 0.7529296875, 0.6123046875, 0.1455078125, 0.1865234375,
                                       0.4384765625, 0.1396484375, 0.6181640625, 0.3447265625, 0.8505859375,
                                       0.6787109375, 0.0361328125, 0.1298828125, 0.6650390625, 0.3623046875,
                                       0.4638671875, 0.3134765625, 0.8759765625, 0.5849609375, 0.3193359375,
                                       0.8662109375};
    EXPECT_EQ(points[4], p4);
    EXPECT_EQ(points[8], p8);
    EXPECT_EQ(points[100], p100);
    EXPECT_EQ(points[1023], p1023);
    // A lower dimension is the leading coordinates of the same sequence.
    SobolSequence two(2);
    for (int i = 0; i < 9; ++i) {
        const std::vector<double> p = two.next();
        EXPECT_EQ(p[0], points[i][0]);
        EXPECT_EQ(p[1], points[i][1]);
    }
    // Dimensions run from 1 to the maximum; one step outside at either end must throw.
    EXPECT_THROW(SobolSequence(0), std::exception);
    EXPECT_THROW(SobolSequence(kSobolMaxDimensions + 1), std::exception);
}

TEST(IncompleteGamma, KnownValues) {
    struct Case {
        double a, x, q;
    };
    // Reference values of Q(a, x) from an independent implementation.
    const Case cases[] = {
        {0.5, 0.1, 0.6547208460185768},  {1, 1, 0.36787944117144245},   {2.5, 3, 0.30621891841327875},
        {10, 5, 0.9681719426937951},     {10, 15, 0.06985366069940986}, {50, 40, 0.9296649333406051},
        {100, 130, 0.002750408367306518}, {0.1, 10, 5.547985717901913e-07},
    };
    for (const Case& c : cases) {
        // The tolerance is relative down to q = 1e-3 and fixed at 1e-16 below that, so the tail of
        // 5.5e-07 is held to about nine digits.
        EXPECT_NEAR(regularizedGammaQ(c.a, c.x), c.q, 1e-13 * std::fmax(c.q, 1e-3)) << c.a << " " << c.x;
        EXPECT_NEAR(regularizedGammaP(c.a, c.x), 1 - c.q, 1e-13) << c.a << " " << c.x;
    }
    // The small lower tail without cancellation.
    EXPECT_NEAR(regularizedGammaP(3, 0.001), 1.6654171665278094e-10, 1e-22);
    // Closed forms: Q(1, x) = exp(-x), P(1/2, x) = erf(sqrt(x)).
    for (double x : {0.01, 0.7, 2.0, 9.0, 40.0}) {
        EXPECT_NEAR(regularizedGammaQ(1, x), std::exp(-x), 1e-15);
        EXPECT_NEAR(regularizedGammaP(0.5, x), std::erf(std::sqrt(x)), 1e-14);
    }
    // At x = 0 the whole mass lies above, so the result is exactly 1.
    EXPECT_EQ(regularizedGammaQ(2, 0), 1.0);
    // Arguments outside the domain, a negative shape or a negative x, give NaN and not an
    // exception.
    EXPECT_TRUE(std::isnan(regularizedGammaQ(-1, 1)));
    EXPECT_TRUE(std::isnan(regularizedGammaQ(1, -1)));
}

TEST(IncompleteGamma, ChiSquareTail) {
    // With two degrees of freedom the tail is exp(-x / 2), so the next line's 5.99146 is -2 ln
    // 0.05.
    EXPECT_NEAR(chiSquareUpperTail(3.841458820694124, 1), 0.05, 1e-12);
    EXPECT_NEAR(chiSquareUpperTail(5.991464547107979, 2), 0.05, 1e-12);
    EXPECT_NEAR(chiSquareUpperTail(80.0, 57), 0.023934022659329698, 1e-12);
    EXPECT_NEAR(chiSquareUpperTail(57.0, 57), 0.47508594799813536, 1e-12);
    // Zero degrees of freedom leave no distribution to test against: NaN, not 0 or 1.
    EXPECT_TRUE(std::isnan(chiSquareUpperTail(1, 0)));
}

TEST(DenseMatrix, InverseAndSingular) {
    DenseMatrix a(3, 3);
    // Row by row, the leading entry is 0, so elimination without pivoting would divide by zero
    // although the determinant is -5.
    a.data = {0, 2, 1, 1, 1, 0, 3, 0, 1};  // needs a row swap
    DenseMatrix inv;
    ASSERT_TRUE(invert(a, inv));
    const DenseMatrix id = multiply(a, inv);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(id(i, j), i == j ? 1 : 0, 1e-15);
    DenseMatrix s(2, 2);
    // The second row is twice the first, so elimination leaves an exact zero pivot. The output
    // still has its 3 by 3 shape from the call above; only the returned flag is checked.
    s.data = {1, 2, 2, 4};
    EXPECT_FALSE(invert(s, inv));
}

}  // namespace
}  // namespace kestrune::estimate
