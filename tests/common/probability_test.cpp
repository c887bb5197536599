/*
 * Checks the logistic functions at known points and recovers one-step staying probabilities from
 * two-step ones.
 */
#include "numerics/probability.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;

TEST(Probability, Logistic) {
    EXPECT_EQ(logistic(0), 0.5);
    EXPECT_EQ(sqrtLogistic(0), std::sqrt(0.5));
    EXPECT_NEAR(logistic(2) + logistic(-2), 1, 1e-15);
}

TEST(Probability, AnnualHealthTransitionInvertsTheTwoStepChain) {
    struct Case {
        double x, y, a, b;
    };
    // The first argument belongs to b: 0.8 * 0.8 + 0.2 * 0.1 = 0.66. The second belongs to a: 0.9
    // * 0.9 + 0.1 * 0.2 = 0.83.
    for (const Case& c : {Case{0.66, 0.83, 0.9, 0.8}, Case{0.9175, 0.505, 0.7, 0.95}}) {
        const HealthStay s = annualHealthTransition(c.x, c.y);
        EXPECT_NEAR(s.a, c.a, 1e-12);
        EXPECT_NEAR(s.b, c.b, 1e-12);
    }
    // Both staying probabilities 1: A = 0, not a number.
    const HealthStay s = annualHealthTransition(1, 1);
    EXPECT_FALSE(std::isfinite(s.a) && std::isfinite(s.b));
}
