#include "numerics/upper_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kestrune;

namespace {

// A saving problem with a floor: next period's cash is max(floor, R a - m)
// for medical costs m of 1 or 6 with equal chances, so the continuation W is
// flat below the first savings that leave the floor, and its slope jumps up
// where the second term leaves it. The first-order condition's cash on hand
// then falls back at that bend, and the corner of consuming everything beats
// the first interior candidates above the flat part.
struct FloorProblem {
    static constexpr double kBeta = 0.95, kReturn = 1.03, kFloor = 1, kCost[2] = {1, 6};
    static double u(double c) { return -1 / c; }
    static double v(double y) { return -2 / y; }  // next period's value
    static double bend(int j) { return (kFloor + kCost[j]) / kReturn; }
    static double W(double a) {
        double w = 0;
        for (double m : kCost) w += 0.5 * kBeta * v(std::fmax(kFloor, kReturn * a - m));
        return w;
    }
    // The slope from the right (right) or from the left.
    static double slope(double a, bool right) {
        double d = 0;
        for (int j = 0; j < 2; ++j) {
            const double y = kReturn * a - kCost[j];
            if (right ? y >= kFloor : y > kFloor) d += 0.5 * kBeta * kReturn * 2 / (y * y);
        }
        return d;
    }
    static double objective(double x, double a) { return u(x - a) + W(a); }
};

}  // namespace

TEST(UpperEnvelope, FloorProblemMatchesABruteForceSearch) {
    using P = FloorProblem;
    // Savings nodes: a fine grid with the two bends.
    std::vector<double> a;
    for (int k = 0; k <= 2000; ++k) a.push_back(0.01 * k);
    for (int j = 0; j < 2; ++j) a.push_back(P::bend(j));
    std::sort(a.begin(), a.end());
    // The endogenous grid: the cash on hand whose best savings are a_k (one
    // from each side of a bend); u'(c) = 1 / c^2 inverts to c = w^(-1/2).
    auto cash = [&](double ak, double w) { return w > 0 ? ak + 1 / std::sqrt(w) : HUGE_VAL; };
    std::vector<EnvelopeSegment> segments;
    for (std::size_t k = 0; k + 1 < a.size(); ++k)
        segments.push_back({cash(a[k], P::slope(a[k], true)), a[k], cash(a[k + 1], P::slope(a[k + 1], false)), a[k + 1],
                            static_cast<int>(k)});

    std::vector<double> x;
    for (int i = 0; i <= 300; ++i) x.push_back(0.5 + 0.05 * i);
    const int n = static_cast<int>(x.size());
    // The corner: consume everything.
    std::vector<EnvelopeChoice> best(n);
    for (int i = 0; i < n; ++i) best[i] = {P::objective(x[i], 0), 0, -1};
    auto value = [&](double xi, double ai, int) { return ai < xi ? P::objective(xi, ai) : -HUGE_VAL; };
    upperEnvelope(segments.data(), static_cast<int>(segments.size()), x.data(), n, value, best.data());

    int naiveMisses = 0, folded = 0;
    for (int i = 0; i < n; ++i) {
        // Brute force over savings in [0, x) on a fine grid and the bends.
        double top = -HUGE_VAL, argmax = 0;
        auto tryA = [&](double s) {
            const double v = P::objective(x[i], s);
            if (v > top) top = v, argmax = s;
        };
        for (int k = 0; k < 50000; ++k) tryA(x[i] * k / 50000);
        for (int j = 0; j < 2; ++j)
            if (P::bend(j) < x[i]) tryA(P::bend(j));
        EXPECT_NEAR(best[i].value, top, 1e-7) << "x " << x[i];
        EXPECT_NEAR(best[i].a, argmax, 2e-3 * (1 + argmax)) << "x " << x[i];

        // A naive endogenous grid: the first rising segment that holds x
        // (consume everything below them all), no corner compared.
        int holding = 0;
        double naive = P::objective(x[i], 0);
        bool found = false;
        for (const EnvelopeSegment& sg : segments)
            if (sg.x0 < sg.x1 && sg.x0 <= x[i] && x[i] <= sg.x1) {
                ++holding;
                if (!found) naive = value(x[i], sg.a0 + (sg.a1 - sg.a0) * (x[i] - sg.x0) / (sg.x1 - sg.x0), 0);
                found = true;
            }
        folded += holding > 1;
        if (naive < top - 1e-4) ++naiveMisses;
    }
    // The case is the one an envelope is for: several candidates at some cash
    // points, and the naive choice a local maximum at some.
    EXPECT_GT(folded, 10);
    EXPECT_GT(naiveMisses, 10);
}

// Segments along which x falls are never candidates; the smaller choice wins
// a tie; a target at a segment's upper end takes its end choice exactly.
TEST(UpperEnvelope, SegmentsAndTies) {
    const double x[] = {1, 2, 3};
    const EnvelopeSegment segments[] = {
        {3, 0.5, 1, 0.1, 0},  // falling: skipped
        {1, 0.2, 3, 0.6, 1},
        {2, 0.3, 3, 0.9, 2},
    };
    EnvelopeChoice best[3];
    for (EnvelopeChoice& b : best) b = {-HUGE_VAL, 0, -1};
    upperEnvelope(segments, 3, x, 3, [](double, double, int) { return 1.0; }, best);
    EXPECT_EQ(best[0].tag, 1);
    EXPECT_DOUBLE_EQ(best[0].a, 0.2);
    EXPECT_EQ(best[1].tag, 2);  // 0.3 against 0.4
    EXPECT_EQ(best[2].tag, 1);  // 0.6 against 0.9, exact at both upper ends
    EXPECT_EQ(best[2].a, 0.6);
}
