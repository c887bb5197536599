// Gauss-Newton iterations on moments: a narrow curved valley followed to its
// bottom, the bounds kept, and each way the iterations end.
#include <gtest/gtest.h>

#include <cmath>

#include "estimate/gauss_newton.h"
#include "estimate/optimiser.h"

namespace kestrune::estimate {
namespace {

// Deviations with a closed-form bottom; the criterion g'g (W = I).
using Deviations = std::function<std::vector<double>(const std::vector<double>&)>;

struct Counted {
    Deviations g;
    int runs = 0;
    MomentPoint at(const std::vector<double>& x) {
        ++runs;
        MomentPoint p;
        p.deviation = g(x);
        if (p.deviation.empty()) return p;
        p.criterion = 0;
        for (double d : p.deviation) p.criterion += d * d;
        return p;
    }
    MomentBatch batch() {
        return [this](const std::vector<std::vector<double>>& xs) {
            std::vector<MomentPoint> out;
            for (const auto& x : xs) out.push_back(at(x));
            return out;
        };
    }
};

DenseMatrix identity(int m) {
    DenseMatrix w(m, m);
    for (int i = 0; i < m; ++i) w(i, i) = 1;
    return w;
}

// A banana valley 200 times narrower across than along, in parameters of
// very different scales (a discount factor near 1 and a floor in
// thousands): the bottom is x1 = 5000 x0^2, ending at (0.97, 4704.5).
std::vector<double> banana(const std::vector<double>& x) {
    return {200 * (x[1] / 5000 - x[0] * x[0]), x[0] - 0.97};
}

TEST(GaussNewton, FollowsANarrowCurvedValleyToItsBottom) {
    const std::vector<double> lower{0.8, 3000}, upper{0.995, 9000}, start{0.85, 6700};
    GaussNewtonSettings s;
    s.maxIterations = 30;
    s.xtolRel = 1e-10;
    Counted c{banana};
    const MomentPoint at0 = c.at(start);
    const GaussNewtonResult r = gaussNewton(c.batch(), start, at0, lower, upper, identity(2), s);
    EXPECT_NEAR(r.x[0], 0.97, 1e-9);
    EXPECT_NEAR(r.x[1], 5000 * 0.97 * 0.97, 1e-5);
    EXPECT_LT(r.at.criterion, 1e-16);
    EXPECT_LT(r.iterations, 15);
    EXPECT_EQ(r.moves, r.iterations - (r.stopReason == "no improvement"));
    // The same budget of runs does not take the derivative-free search there.
    OptimiserSettings o;
    o.maxEvaluations = c.runs;
    o.xtolRel = 1e-10;
    const OptimiserResult b = minimise([](const std::vector<double>& x) {
        double q = 0;
        for (double d : banana(x)) q += d * d;
        return q;
    }, start, lower, upper, o);
    EXPECT_GT(b.value, 1e6 * r.at.criterion + 1e-8);
    // Deterministic: the same path again.
    Counted again{banana};
    const GaussNewtonResult r2 = gaussNewton(again.batch(), start, again.at(start), lower, upper, identity(2), s);
    EXPECT_EQ(r2.x, r.x);
    EXPECT_EQ(again.runs, c.runs);
}

TEST(GaussNewton, StaysInTheBoundsAndStopsForItsReasons) {
    struct Case {
        const char* what;
        Deviations g;
        int maxIterations;
        const char* stop;
        std::vector<double> expected;  // empty: not checked
    };
    const std::vector<double> lower{0, 0}, upper{1, 1}, start{0.5, 0.5};
    const std::vector<Case> cases = {
        // The unbounded bottom (1.5, 0.3) lies beyond the upper bound of the first.
        {"bottom beyond a bound", [](const std::vector<double>& x) {
             return std::vector<double>{x[0] - 1.5, x[1] - 0.3, x[0] + x[1] - 1.8};
         }, 20, "", {1.0, 0.55}},
        {"at the bottom already", [](const std::vector<double>& x) {
             return std::vector<double>{x[0] - 0.5, x[1] - 0.5};
         }, 20, "no improvement", {0.5, 0.5}},
        {"a parameter no moment moves", [](const std::vector<double>& x) {
             return std::vector<double>{x[0] - 0.2, 2 * x[0] - 0.4};
         }, 20, "singular or failed Jacobian", {}},
        {"a refused Jacobian point", [](const std::vector<double>& x) {
             return x[1] > 0.502 ? std::vector<double>{} : std::vector<double>{x[0] - 0.2, x[1] - 0.1};
         }, 20, "singular or failed Jacobian", {}},
        {"iterations used up", [](const std::vector<double>& x) {
             return std::vector<double>{10 * (x[1] - x[0] * x[0]), x[0] - 0.9};
         }, 1, "max_iterations reached", {}},
    };
    for (const Case& k : cases) {
        GaussNewtonSettings s;
        s.maxIterations = k.maxIterations;
        s.xtolRel = 1e-12;
        Counted c{k.g};
        const MomentPoint at0 = c.at(start);
        const GaussNewtonResult r = gaussNewton(c.batch(), start, at0, lower, upper, identity(k.g(start).size()), s);
        if (*k.stop) {
            EXPECT_EQ(r.stopReason, k.stop) << k.what;
        }
        for (std::size_t i = 0; i < k.expected.size(); ++i) EXPECT_NEAR(r.x[i], k.expected[i], 1e-9) << k.what;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_GE(r.x[i], lower[i]) << k.what;
            EXPECT_LE(r.x[i], upper[i]) << k.what;
        }
        EXPECT_LE(r.at.criterion, at0.criterion) << k.what;
        EXPECT_LE(r.iterations, k.maxIterations) << k.what;
    }
}

}  // namespace
}  // namespace kestrune::estimate
