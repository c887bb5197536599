/*
 * Tests a quadrature table and the Markov chain built from it for a process with persistence rho,
 * mean term mu and shock size sigma. The chain tests go through discretise, which runs
 * tauchenHussey on a Chain's arrays and requires silence on standard output. Those arrays start at
 * -7, so a test can tell entries the routine wrote from those it left alone.
 */
#include "numerics/ar1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace kestrune;

TEST(GaussHermite, TableAndSymmetry) {
    double x[10], w[10];
    ASSERT_TRUE(gaussHermite(2, x, w));
    EXPECT_EQ(x[0], -0.7071067811);
    EXPECT_EQ(x[1], 0.7071067811);
    EXPECT_EQ(w[0], 0.8862269254);
    EXPECT_EQ(w[1], 0.8862269254);
    ASSERT_TRUE(gaussHermite(3, x, w));
    EXPECT_EQ(x[0], -1.224744871);
    EXPECT_EQ(x[1], 0);
    EXPECT_EQ(x[2], 1.224744871);
    EXPECT_EQ(w[0], 0.2954089751);
    EXPECT_EQ(w[1], 1.1816359);
    ASSERT_TRUE(gaussHermite(1, x, w));
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(w[0], 1);
    // The one-node rule stays out of this loop because its weight is 1, while the weights here sum
    // to sqrt(pi).
    for (int n : {2, 3, 4, 5, 6, 7, 8, 10}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(gaussHermite(n, x, w));
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += w[i];
            EXPECT_EQ(x[i], -x[n - 1 - i]);
            if (i > 0) {
                EXPECT_LT(x[i - 1], x[i]);
            }
        }
        EXPECT_NEAR(sum, std::sqrt(M_PI), 1e-8);
    }
    EXPECT_EQ(x[9], 3.436159118);
    EXPECT_EQ(w[9], 0.000007640432855);
    for (int n : {0, 9, 11, -1}) EXPECT_FALSE(gaussHermite(n, x, w)) << n;
}

namespace {

struct Chain {
    // P is stored by rows with stride n, not 10: the entry from node i to node j is P[i * n + j].
    double nodes[10], P[100], stat[10];
    Chain() {
        for (double& v : nodes) v = -7;
        for (double& v : P) v = -7;
        for (double& v : stat) v = -7;
    }
};

// The status; the routine itself prints nothing.
ArStatus discretise(int n, double rho, double mu, double sigma, Chain& c) {
    ::testing::internal::CaptureStdout();
    const ArStatus status = tauchenHussey(n, rho, mu, sigma, c.nodes, c.P, c.stat);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return status;
}

}  // namespace

TEST(TauchenHussey, TwoNodesIndependent) {
    Chain c;
    EXPECT_EQ(discretise(2, 0, 0.03, 0.05, c), ArStatus::regular);
    EXPECT_NEAR(c.nodes[0], 0.03 - 0.9999999998776 * 0.05, 1e-15);
    EXPECT_NEAR(c.nodes[1], 0.03 + 0.9999999998776 * 0.05, 1e-15);
    // Exact equality fixes the order of the arithmetic too: with rho 0 the last term is -0.03 / (0
    // - 1.0) = +0.03, the centre mu / (1 - rho).
    EXPECT_EQ(c.nodes[0], std::sqrt(2.0) * 0.05 * -0.7071067811 - 0.03 / (0 - 1.0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.P[i], 0.5) << i;  // every row filled
    EXPECT_EQ(c.stat[0], 0.5);
    EXPECT_EQ(c.stat[1], 0.5);
}

// With rho 0 the next node does not depend on the current one, so the rows are identical and stat
// equals that same row.
TEST(TauchenHussey, IndependentRowsAreNormalisedWeights) {
    Chain c;
    EXPECT_EQ(discretise(8, 0, 0, 0.3, c), ArStatus::regular);
    double x[8], w[8], sw = 0;
    gaussHermite(8, x, w);
    for (double v : w) sw += v;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            EXPECT_NEAR(c.P[i * 8 + j], w[j] / sw, 1e-15);
            EXPECT_EQ(c.P[i * 8 + j], c.P[j]);
        }
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(c.stat[j], w[j] / sw, 1e-14);
}

TEST(TauchenHussey, PersistentEightNodes) {
    Chain c;
    EXPECT_EQ(discretise(8, 0.9, 0, 0.1, c), ArStatus::regular);
    for (int i = 0; i < 8; ++i) {
        double row = 0;
        for (int j = 0; j < 8; ++j) row += c.P[i * 8 + j];
        EXPECT_NEAR(row, 1, 1e-14);
        EXPECT_EQ(c.nodes[i], -c.nodes[7 - i]);
        EXPECT_NEAR(c.stat[i], c.stat[7 - i], 1e-12);
    }
    // Persistence: a high node stays high more often than a low node moves there.
    EXPECT_GT(c.P[7 * 8 + 7], c.P[0 * 8 + 7]);
    // The mean's offset: nodes shift by mu / (1 - rho).
    Chain d;
    // The spread of the nodes follows sigma and not rho: chain c used rho 0.9 and d uses 0.5, yet
    // after taking off 1.0 / (1 - 0.5) = 2 the nodes agree.
    discretise(8, 0.5, 1.0, 0.1, d);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(d.nodes[i] - 2.0, c.nodes[i], 1e-12);
}

TEST(TauchenHussey, DegenerateProcesses) {
    for (double rho : {0.5, 1.0}) {
        for (double sigma : {0.0, double(NAN), 0.2}) {
            // rho 0.5 with sigma 0.2 is an ordinary process, the one pair of the six that is not
            // degenerate.
            if (rho != 1.0 && sigma == 0.2) continue;
            SCOPED_TRACE("rho=" + std::to_string(rho) + " sigma=" + std::to_string(sigma));
            Chain c;
            EXPECT_EQ(discretise(9, rho, 0.7, sigma, c), ArStatus::degenerate);  // no count check
            for (int i = 0; i < 9; ++i) {
                // The nodes are mu itself, not mu / (1 - rho), which would be 1.4 at rho 0.5 and a
                // division by zero at rho 1.
                EXPECT_EQ(c.nodes[i], 0.7);
                for (int j = 0; j < 9; ++j) EXPECT_EQ(c.P[i * 9 + j], i == j ? 1.0 : 0.0);
                EXPECT_EQ(c.stat[i], i == 0 ? 1.0 : 0.0);
            }
        }
    }
}

TEST(TauchenHussey, InvalidArgumentsReturnTheirStatusAndChangeNothing) {
    struct Case {
        int n;
        double rho, sigma;
    };
    // Nine nodes are refused here although the degenerate test accepts them: the table has no
    // 9-node rule, and a regular process needs one.
    for (const Case& k : {Case{9, 0.5, 0.1}, Case{8, -0.1, 0.1}, Case{8, 1.5, 0.1}, Case{8, 0.5, -0.1},
                          Case{8, NAN, 0.1}}) {
        Chain c;
        EXPECT_EQ(discretise(k.n, k.rho, 0, k.sigma, c), ArStatus::invalid);
        for (int i = 0; i < k.n; ++i) EXPECT_EQ(c.nodes[i], -7);
        for (int i = 0; i < k.n * k.n; ++i) EXPECT_EQ(c.P[i], -7);
    }

    // A count of zero or below computes and reads nothing.
    Chain c;
    EXPECT_EQ(discretise(0, 0.5, 0, 0.1, c), ArStatus::noNodes);
    EXPECT_EQ(discretise(-3, 1.5, 0, 0.1, c), ArStatus::invalid);
    EXPECT_EQ(c.nodes[0], -7);
    EXPECT_EQ(c.stat[0], -7);

    // The error a program raises for such a value from its inputs.
    const InputValueError e = ar1ParameterError("medexvec.fmt", 0, "rhoHC", 1.5, "0 <= rhoHC < 1");
    EXPECT_EQ(e.file(), "medexvec.fmt");
    EXPECT_STREQ(e.what(), "medexvec.fmt: element 0 (rhoHC) is 1.5; the shock's discretisation needs 0 <= rhoHC < 1");
}
