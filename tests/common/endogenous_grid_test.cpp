#include "numerics/endogenous_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune;

namespace {

// Spend x - a now (utility -1/c), keep a for later. Later is worth W(a): a
// floor holds it up at -1 + 0.01 a until the concave -2 / (a + 1) passes
// it. The objective has two local maxima over a wide range of x: a little
// saving on the floor's stretch, or much saving past it.
double later(double a) { return std::max(-1 + 0.01 * a, -2 / (a + 1)); }
double objective(double x, double a) { return -1 / (x - a) + later(a); }

// The first-order condition u'(c) = c^-2 = W'(a) solved at each choice a.
struct Problem {
    std::vector<EndogenousPoint> points;
    std::vector<AscendingStretch> segments;
    Problem() {
        const double kink = (0.99 - std::sqrt(0.99 * 0.99 - 0.04)) / 0.02;  // where the floor stops holding
        for (int i = 0; i <= 20; ++i) {  // on the floor: W' = 0.01, c = 10, x = a + 10
            const double a = kink * i / 20;
            points.push_back({a + 10, a, 1});
        }
        for (int i = 0; i <= 40; ++i) {  // past it: W' = 2 / (a + 1)^2, c = (a + 1) / sqrt 2
            const double a = kink + (6 - kink) * i / 40;
            points.push_back({a + (a + 1) / std::sqrt(2.0), a, 1 / (1 + 1 / std::sqrt(2.0))});
        }
        segments.resize(points.size());
        segments.resize(ascendingStretches(points.data(), static_cast<int>(points.size()), nullptr, segments.data()));
    }
};

// The best a in [0, min(x, 6)] by a fine search.
double bruteForce(double x) {
    double best = 0, bestV = -INFINITY;
    const double top = std::min(x, 6.0);
    for (int i = 0; i < 600000; ++i) {
        const double a = top * i / 600000;
        const double v = objective(x, a);
        if (v > bestV) bestV = v, best = a;
    }
    return best;
}

}  // namespace

// Where the two stretches overlap, the first segment holding x (what an
// endogenous grid read as one function gives) is a local maximum only; the
// envelope finds the global one, and elsewhere agrees with it.
TEST(EndogenousGrid, PicksTheGlobalMaximumWhereTheFloorMakesTwo) {
    Problem p;
    ASSERT_EQ(p.segments.size(), 2u);
    struct Case {
        double x;
        bool twoMaxima;  // both stretches hold x
    };
    for (const Case c : {Case{1.5, false}, Case{4.0, false}, Case{10.2, true}, Case{10.9, true}, Case{12.0, false}}) {
        std::vector<int> cursors(p.segments.size(), 0);
        auto value = [&](const StretchChoice& s, int) { return objective(c.x, s.y); };
        auto noBound = [](const StretchChoice&, int) { return INFINITY; };
        const StretchBest best =
            bestOverStretches(p.points.data(), p.segments.data(), 2, c.x, cursors.data(), value, noBound);
        const double brute = bruteForce(c.x);
        EXPECT_NEAR(best.y, brute, 2e-5) << "x " << c.x;
        int cursor = 0;
        const StretchChoice naive = stretchChoice(p.points.data(), p.segments[0], c.x, cursor);
        if (c.twoMaxima) {
            EXPECT_TRUE(naive.inside) << "x " << c.x;
            EXPECT_LT(objective(c.x, naive.y), objective(c.x, brute) - 0.1) << "x " << c.x;
            EXPECT_EQ(best.segment, 1) << "x " << c.x;
        }
    }
}

// Segments: ascending stretches only, a forced cut respected, a stretch
// where x falls skipped to its lowest point, points beyond reach dropped.
TEST(EndogenousGrid, CutsAscendingSegments) {
    struct Case {
        std::vector<double> x;
        std::vector<unsigned char> cut;
        std::vector<std::pair<int, int>> want;
    };
    const double inf = INFINITY;
    const std::vector<Case> cases = {
        {{1, 2, 3}, {}, {{0, 2}}},
        {{1, 2, 3, 4}, {0, 0, 1, 0}, {{0, 1}, {2, 3}}},
        {{1, 3, 2, 1.5, 4, 5}, {}, {{0, 1}, {3, 5}}},
        {{inf, 1, 2}, {}, {{1, 2}}},
        {{1, 2, inf, 3, 4}, {}, {{0, 1}, {3, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<EndogenousPoint> pts;
        for (std::size_t i = 0; i < c.x.size(); ++i) pts.push_back({c.x[i], double(i), 1});
        std::vector<AscendingStretch> out(pts.size());
        const int n = ascendingStretches(pts.data(), static_cast<int>(pts.size()), c.cut.empty() ? nullptr : c.cut.data(),
                                        out.data());
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << "case of " << c.x.size() << " points, x1 " << c.x[1];
        for (int s = 0; s < n; ++s) {
            EXPECT_EQ(out[s].first, c.want[s].first);
            EXPECT_EQ(out[s].last, c.want[s].second);
        }
    }
}

// Inside a segment the Hermite interpolant with exact slopes reproduces a
// cubic rule; beyond it the ends.
TEST(EndogenousGrid, SegmentChoiceInterpolatesAndClamps) {
    auto rule = [](double x) { return 0.1 * x * x * x - x * x + 4 * x; };  // rising on [0, 3]
    auto slope = [](double x) { return 0.3 * x * x - 2 * x + 4; };
    std::vector<EndogenousPoint> pts;
    for (double x : {0.0, 1.0, 2.5, 3.0}) pts.push_back({x, rule(x), slope(x)});
    const AscendingStretch seg{0, 3};
    int cursor = 0;
    for (double x : {0.2, 0.9, 1.7, 2.9}) {
        const StretchChoice c = stretchChoice(pts.data(), seg, x, cursor);
        EXPECT_TRUE(c.inside);
        EXPECT_NEAR(c.y, rule(x), 1e-12) << x;
    }
    EXPECT_EQ(stretchChoice(pts.data(), seg, -1, cursor).y, rule(0));
    EXPECT_FALSE(stretchChoice(pts.data(), seg, -1, cursor).inside);
    EXPECT_EQ(stretchChoice(pts.data(), seg, 5, cursor).y, rule(3));
}
