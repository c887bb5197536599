#include "numerics/maximise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune;

// Functions with a known maximiser, interior or at a bracket end.
TEST(Maximise, BrentFindsKnownMaxima) {
    struct Case {
        const char* name;
        double (*f)(double);
        double lo, hi, argmax;
    };
    const Case cases[] = {
        {"parabola", [](double x) { return -(x - 1.3) * (x - 1.3); }, -5, 5, 1.3},
        {"log utility plus line", [](double x) { return std::log(x) - 0.25 * x; }, 0.01, 100, 4.0},
        {"crra cake", [](double a) { return -1 / (10 - a) - 0.9 / (1.05 * a); }, 0.1, 9.9,
         10 / (1 + 1 / std::sqrt(0.9 / 1.05))},
        {"increasing: at the top", [](double x) { return x; }, 0, 1, 1},
        {"decreasing: at the bottom", [](double x) { return -std::exp(x); }, 2, 3, 2},
        {"kinked", [](double x) { return -std::fabs(x - 0.7); }, 0, 2, 0.7},
    };
    for (const Case& c : cases) {
        const Maximum m = brentMaximise(c.f, c.lo, c.hi, 1e-10, 1e-12, 200);
        EXPECT_NEAR(m.x, c.argmax, 1e-7 * (1 + std::fabs(c.argmax))) << c.name;
        EXPECT_EQ(m.value, c.f(m.x)) << c.name;
        EXPECT_GT(m.x, c.lo) << c.name;
        EXPECT_LT(m.x, c.hi) << c.name;
        EXPECT_LE(m.evaluations, 80) << c.name;
    }
}

// The sequence of points depends on nothing but the function and bracket; a
// warm start at the answer's neighbourhood needs fewer evaluations; the
// evaluation budget is respected.
TEST(Maximise, BrentIsDeterministicWarmStartsAndStopsAtItsBudget) {
    auto f = [](double x) { return std::log(x) - 0.25 * x; };
    std::vector<double> first, second;
    brentMaximise([&](double x) { first.push_back(x); return f(x); }, 0.01, 100, 1e-10, 1e-12, 200);
    brentMaximise([&](double x) { second.push_back(x); return f(x); }, 0.01, 100, 1e-10, 1e-12, 200);
    EXPECT_EQ(first, second);

    const Maximum cold = brentMaximise(f, 0.01, 100, 1e-10, 1e-12, 200);
    const Maximum warm = brentMaximise(f, 0.01, 100, 1e-10, 1e-12, 200, 4.01, f(4.01));
    EXPECT_NEAR(warm.x, 4, 1e-7);
    EXPECT_LT(warm.evaluations, cold.evaluations);

    int calls = 0;
    brentMaximise([&](double x) { ++calls; return f(x); }, 0.01, 100, 1e-15, 0, 5);
    EXPECT_EQ(calls, 5);
}

TEST(Maximise, SlopeRootFindsTheStationaryPoint) {
    // log x - x / 4: slope 1/x - 1/4, curvature -1/x^2; maximum at 4.
    auto g = [](double x) { return SlopeCurvature{1 / x - 0.25, -1 / (x * x)}; };
    const SlopeRoot r = slopeRootMaximise(g, 0.01, 100, 1e-12, 0, 100, 3.0);
    EXPECT_NEAR(r.x, 4, 1e-10);
    EXPECT_LE(r.evaluations, 8);
    // A wrong curvature (not negative) falls back to bisection and still converges.
    auto flat = [](double x) { return SlopeCurvature{0.5 - x, 1.0}; };
    EXPECT_NEAR(slopeRootMaximise(flat, 0, 1, 1e-13, 0, 100).x, 0.5, 1e-12);
    // Newton steps that overshoot the bracket are replaced by bisections.
    auto steep = [](double x) { return SlopeCurvature{std::atan(10 * (2 - x)), -10 / (1 + 100 * (2 - x) * (2 - x))}; };
    EXPECT_NEAR(slopeRootMaximise(steep, -50, 60, 1e-12, 1e-12, 200, -49.0).x, 2, 1e-9);
}
