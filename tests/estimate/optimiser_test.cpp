// Each algorithm finds a known bounded optimum; multi-start points.
#include <gtest/gtest.h>

#include <cmath>

#include "estimate/optimiser.h"

namespace kestrune::estimate {
namespace {

TEST(Optimiser, EachAlgorithmRecoversToyOptimum) {
    // An inside optimum at (0.96, 2.5) of a scaled quadratic with a cross
    // term, and one pressed against the upper bound of the second parameter.
    struct Case {
        double target1;
        double expected1;
    };
    for (Algorithm a : {Algorithm::bobyqa, Algorithm::neldermead, Algorithm::sbplx}) {
        for (const Case c : {Case{2.5, 2.5}, Case{5.0, 4.0}}) {
            const Objective f = [&](const std::vector<double>& x) {
                const double u = (x[0] - 0.96) / 0.01, v = x[1] - c.target1;
                return u * u + v * v + 0.5 * u * v;
            };
            OptimiserSettings s;
            s.algorithm = a;
            s.maxEvaluations = 2000;
            s.xtolRel = 1e-9;
            const OptimiserResult r = minimise(f, {0.93, 1.0}, {0.90, 0.5}, {0.99, 4.0}, s);
            const bool atBound = c.expected1 == 4.0;
            const double expected0 = atBound ? 0.96 - 0.01 * 0.25 * (4.0 - 5.0) : 0.96;
            EXPECT_NEAR(r.x[1], c.expected1, 1e-4) << algorithmName(a);
            // Sbplx stops a little short of the optimum along a bound.
            if (atBound && a == Algorithm::sbplx)
                EXPECT_NEAR(r.value, f({expected0, 4.0}), 1e-3);
            else
                EXPECT_NEAR(r.x[0], expected0, 1e-5) << algorithmName(a);
            EXPECT_GT(r.evaluations, 0);
            EXPECT_FALSE(r.stopReason.empty());
            // Deterministic: the same path again.
            const OptimiserResult again = minimise(f, {0.93, 1.0}, {0.90, 0.5}, {0.99, 4.0}, s);
            EXPECT_EQ(again.x, r.x);
            EXPECT_EQ(again.evaluations, r.evaluations);
        }
    }
}

TEST(Optimiser, InfeasiblePointsAndLimits) {
    // A refused region (HUGE_VAL) between the start and nothing else: the
    // search goes on around it.
    for (Algorithm a : {Algorithm::bobyqa, Algorithm::neldermead, Algorithm::sbplx}) {
        const Objective f = [](const std::vector<double>& x) {
            if (x[0] > 0.5) return HUGE_VAL;
            return (x[0] - 0.2) * (x[0] - 0.2);
        };
        OptimiserSettings s;
        s.algorithm = a;
        s.maxEvaluations = 500;
        s.xtolRel = 1e-8;
        const OptimiserResult r = minimise(f, {0.4}, {0.0}, {1.0}, s);
        EXPECT_NEAR(r.x[0], 0.2, 1e-4) << algorithmName(a);
    }
    const Objective slow = [](const std::vector<double>& x) { return (x[0] - 0.3) * (x[0] - 0.3); };
    OptimiserSettings s;
    s.maxEvaluations = 3;
    const OptimiserResult r = minimise(slow, {0.9}, {0.0}, {1.0}, s);
    EXPECT_EQ(r.evaluations, 3);
    EXPECT_EQ(r.stopReason, "max_evaluations reached");
    // An exception in the objective ends the search and reaches the caller.
    const Objective bad = [](const std::vector<double>&) -> double { throw std::runtime_error("disk full"); };
    EXPECT_THROW(minimise(bad, {0.5}, {0.0}, {1.0}, s), std::runtime_error);
}

TEST(Optimiser, StartingPoints) {
    const auto one = startingPoints({0.95, 3}, {0.9, 1}, {0.99, 5}, 1);
    ASSERT_EQ(one.size(), 1u);
    const auto p = startingPoints({0.95, 3}, {0.9, 1}, {0.99, 5}, 4);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], (std::vector<double>{0.95, 3}));
    // Sobol points 1, 2, 3: (0.5, 0.5), (0.75, 0.25), (0.25, 0.75) in the bounds.
    EXPECT_DOUBLE_EQ(p[1][0], 0.9 + 0.5 * 0.09);
    EXPECT_DOUBLE_EQ(p[2][1], 1 + 0.25 * 4);
    EXPECT_DOUBLE_EQ(p[3][0], 0.9 + 0.25 * 0.09);
}

}  // namespace
}  // namespace kestrune::estimate
