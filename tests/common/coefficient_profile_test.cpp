#include "numerics/coefficient_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune;

namespace {

// A coefficient file of n terms, every one a value that spoils the answer if
// read in place of the one set.
std::vector<double> file(int n) { return std::vector<double>(n, 100.0); }

}  // namespace

// Period 1, sex 0: the slopes at 2r = 4 and 5 (0.5 and 0.25), the terms by
// sex at r = 2, by health at e = 4 and 5; at pi = 2 the slopes add 1 + 1.
TEST(CoefficientProfile, QuadraticTermsAtTheirSlots) {
    std::vector<double> slopes = file(16), base = file(16), sd = file(16), variance = file(16);
    slopes[4] = 0.5;
    slopes[5] = 0.25;
    base[2] = 1;  // income: exp(1 + 1 + 1)
    EXPECT_NEAR(profileIncome(slopes.data(), base.data(), 1, 0, 2), 20.085536923187668, 1e-14);

    base[5] = -8;  // health 1: -8 + 2
    EXPECT_EQ(profileLogMean(slopes.data(), base.data(), 1, 0, 1, 2), -6.0);
    base[5] = -2;  // logit 0: survival sqrt(1/2)
    EXPECT_NEAR(profileSurvival(slopes.data(), base.data(), 1, 0, 1, 2), 0.70710678118654752, 1e-15);
    base[4] = std::log(3.0) - 2;  // health 0, logit ln 3: sqrt(3/4)
    EXPECT_NEAR(profileSurvival(slopes.data(), base.data(), 1, 0, 0, 2), 0.86602540378443865, 1e-15);

    // Variance 0.6^2 + 0.05 * 2 + 0.0075 * 4 = 0.49.
    sd[5] = 0.6;
    variance[4] = 0.05;
    variance[5] = 0.0075;
    EXPECT_NEAR(profileLogSigma(variance.data(), sd.data(), 1, 0, 1, 2), 0.7, 1e-15);
}

// The one-period chain staying in health 0 with 0.9 and in health 1 with 0.8
// stays over two periods with 0.83 and 0.66: period 2, sex 1 (r = 5), the
// logits of health 0 given 0 (e = 10) and given 1 (e = 11), at pi = 1 with
// slopes that cancel.
TEST(CoefficientProfile, HealthChainFromTwoPeriodLogits) {
    std::vector<double> slopes = file(24), base = file(24);
    slopes[10] = 0.5;
    slopes[11] = -0.5;
    base[10] = std::log(0.83 / 0.17);
    base[11] = std::log(0.34 / 0.66);
    const HealthStay stay = profileHealthStay(slopes.data(), base.data(), 2, 1, 1);
    EXPECT_NEAR(stay.a, 0.9, 1e-12);
    EXPECT_NEAR(stay.b, 0.8, 1e-12);
    EXPECT_NEAR(toHealth0(stay, 0), 0.9, 1e-12);
    EXPECT_NEAR(toHealth0(stay, 1), 0.2, 1e-12);
}
