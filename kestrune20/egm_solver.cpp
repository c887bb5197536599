#include "kestrune20/egm_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "numerics/upper_envelope.h"
#include "kestrune20/continuation.h"

namespace kestrune20 {

namespace {

// Savings nodes between two cash-grid points (counted from the floor). In
// the period before the last, next period's rule is piecewise linear (all
// consumed, or shared with the bequest), its Euler equation holds to the
// continuation's interpolation error alone, and the nodes are denser. (With
// 3 per interval the simulated moments move by up to 0.24% from the
// continuous solver's, with 4 by 0.02%.)
constexpr int kSubSteps = 4;
constexpr int kSubStepsBeforeLast = 12;
constexpr int kMaxNodes = maxSavingsNodes(kSubStepsBeforeLast);
// Candidate segments: one per node interval and one per bend.
constexpr int kMaxSegments = 2 * kMaxNodes;

// Segment tags: node interval k is 2k, the bend at node k is 2k + 1.
constexpr int intervalTag(int k) { return 2 * k; }
constexpr int bendTag(int k) { return 2 * k + 1; }

// Solves state (h, z) of a slice at every cash point; writes its rules and
// kinds and the interpolant of its value for the period before.
void solveState(Model& model, const Slice& sl, int h, int z, ContinuousSolution& sol, ValueSlice& valueOut) {
    const StateContinuation sc(model, sl, h, z);
    const double* xA = model.xA.data();
    const double mh = sc.mh, nu = sc.nu, c0 = sc.c0;
    const int K = sc.K;
    const std::vector<double>& a = sc.nodes;

    // The cash on hand that chooses savings a_k, from W's slope on its left
    // and on its right (the same but at a bend).
    std::array<double, kMaxNodes> xLeft, xRight;
    for (int k = 0; k < K; ++k) {
        xRight[k] = a[k] + consumptionAtMarginal(sc.wr[k], mh, nu);
        xLeft[k] = sc.wl[k] == sc.wr[k] ? xRight[k] : a[k] + consumptionAtMarginal(sc.wl[k], mh, nu);
    }
    std::vector<kestrune::EnvelopeSegment> segments(kMaxSegments);  // too large for a thread's stack
    int count = 0;
    for (int k = 0; k + 1 < K; ++k)
        if (xRight[k] < xLeft[k + 1]) segments[count++] = {xRight[k], a[k], xLeft[k + 1], a[k + 1], intervalTag(k)};
    // A bend where W's slope drops holds the choice for a range of cash on hand.
    for (int k = 1; k < K; ++k)
        if (xLeft[k] < xRight[k]) segments[count++] = {xLeft[k], a[k], xRight[k], a[k], bendTag(k)};

    std::array<Choice, kCashPoints> best;
    cornerChoices(model, sc, best.data());
    std::array<kestrune::EnvelopeChoice, kCashPoints> envelope;
    for (kestrune::EnvelopeChoice& e : envelope) e = {-HUGE_VAL, 0, -1};
    auto value = [&](double x, double s, int tag) {
        const double c = x - s;
        if (!(c > c0)) return -HUGE_VAL;  // below the lowest consumption point: a corner's
        const int k = tag / 2;
        return utility(c, mh, nu) + (tag % 2 ? sc.w[k] : sc.piece(k).value(s));
    };
    kestrune::upperEnvelope(segments.data(), count, xA, kCashPoints, value, envelope.data());
    for (int i = 0; i < kCashPoints; ++i) {
        const kestrune::EnvelopeChoice& e = envelope[i];
        if (e.tag < 0) continue;
        if (e.tag % 2) {
            keepBetter(best[i], {e.value, xA[i] - e.a, e.a, ChoiceKind::kKink});
            continue;
        }
        keepBetter(best[i], {e.value, xA[i] - e.a, e.a, ChoiceKind::kInterior});
        // One Newton step on the first-order condition within the node
        // interval takes the interpolated choice to W's own maximiser (the
        // error of the line between nodes squared); kept only if better.
        const int k = e.tag / 2;
        const Piece p = sc.piece(k);
        const double x = xA[i], c = x - e.a;
        const double mu = marginalUtility(c, mh, nu);
        const double step = (p.slope(e.a) - mu) / (p.curvature(e.a) - nu * mu / c);
        const double s = std::clamp(e.a - step, a[k], std::min(a[k + 1], x - c0));
        if (s != e.a && std::isfinite(s)) keepBetter(best[i], {utility(x - s, mh, nu) + p.value(s), x - s, s, ChoiceKind::kInterior});
    }
    storeChoices(model, sl, h, z, sc, best.data(), sol, valueOut);
}

}  // namespace

struct EgmSolver::Work {
    ContinuousSolution solution;
    ContinuationWork continuation{kSubStepsBeforeLast};
};

EgmSolver::EgmSolver(const Model& model) : work_(std::make_unique<Work>()) {
    checkContinuousModel(model, "egm");
    work_->solution.kind.assign(decltype(Model::consumptionF)::size(), ChoiceKind::kInterior);
}

EgmSolver::~EgmSolver() = default;

const ContinuousSolution& EgmSolver::solution() const { return work_->solution; }

void EgmSolver::solvePeriod(Model& model, int g, int t) {
    const int subSteps = t == kPeriods - 2 ? kSubStepsBeforeLast : kSubSteps;
    solveOnContinuation(model, work_->continuation, g, t, subSteps, "egm", solveState, work_->solution);
}

ContinuousSolution solveEgm(Model& model, int lowest) {
    EgmSolver solver(model);
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= lowest; --t) solver.solvePeriod(model, g, t);
    return solver.solution();
}

}  // namespace kestrune20
