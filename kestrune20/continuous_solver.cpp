#include "kestrune20/continuous_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "numerics/interp.h"
#include "numerics/maximise.h"
#include "numerics/shape_cubic.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/continuation.h"

namespace kestrune20 {

namespace {

// Savings nodes between two cash-grid points (counted from the floor).
constexpr int kSubSteps = 16;
constexpr int kMaxNodes = maxSavingsNodes(kSubSteps);

// The savings between lo and hi where W'(a) = u'(x - a), the difference
// being positive at lo and negative at hi: the maximum of u(x - a) + W(a)
// there, by Newton steps on its slope kept inside the bracket. The first
// point is where the line through the two end differences crosses 0.
double firstOrderRoot(const Piece& p, double x, double mh, double nu, double lo, double hi) {
    const double gLo = p.slope(lo) - marginalUtility(x - lo, mh, nu);
    const double gHi = p.slope(hi) - marginalUtility(x - hi, mh, nu);
    const double start = lo + gLo * (hi - lo) / (gLo - gHi);
    auto slope = [&](double a) {
        const double c = x - a;
        const double mu = marginalUtility(c, mh, nu);
        return kestrune::SlopeCurvature{p.slope(a) - mu, p.curvature(a) - nu * mu / c};
    };
    return kestrune::slopeRootMaximise(slope, lo, hi, 1e-15, 1e-9, 100, start).x;
}

// Solves state (h, z) of a slice at every cash point; writes its rules and
// kinds and the interpolant of its value for the period before.
void solveState(Model& model, const Slice& sl, int h, int z, ContinuousSolution& sol, ValueSlice& valueOut) {
    const StateContinuation sc(model, sl, h, z);
    const double* xA = model.xA.data();
    const double c0 = sc.c0, nu = sc.nu, mh = sc.mh;
    const int K = sc.K;
    const double *w = sc.w, *wl = sc.wl, *wr = sc.wr;
    const std::vector<double>& nodes = sc.nodes;

    // The difference W' - u' at savings a_k is positive from the left (right)
    // exactly when cash on hand exceeds a_k plus the consumption whose
    // marginal utility is the left (right) slope.
    std::array<double, kMaxNodes> xLeft, xRight;
    for (int k = 0; k < K; ++k) {
        xRight[k] = nodes[k] + consumptionAtMarginal(wr[k], mh, nu);
        xLeft[k] = wl[k] == wr[k] ? xRight[k] : nodes[k] + consumptionAtMarginal(wl[k], mh, nu);
    }

    std::array<Choice, kCashPoints> best;
    cornerChoices(model, sc, best.data());
    const double* xEnd = xA + kCashPoints;
    // Nodes where W' - u' changes sign from positive to negative.
    for (int k = 1; k < K; ++k) {
        const double lo = std::max(xLeft[k], nodes[k] + c0);
        for (const double* x = std::lower_bound(xA, xEnd, lo); x < xEnd && *x <= xRight[k]; ++x) {
            if (!(nodes[k] < *x - c0)) continue;  // the lowest consumption, already tried
            const ChoiceKind kind = wl[k] == wr[k] ? ChoiceKind::kInterior : ChoiceKind::kKink;
            keepBetter(best[x - xA], {utility(*x - nodes[k], mh, nu) + w[k], *x - nodes[k], nodes[k], kind});
        }
    }
    // Roots inside node intervals.
    for (int k = 0; k + 1 < K; ++k) {
        const double lo = std::max(xRight[k], nodes[k] + c0);
        const double hi = std::max(xLeft[k + 1], nodes[k + 1] + c0);
        if (!(lo < hi)) continue;
        const double* x = std::upper_bound(xA, xEnd, lo);
        if (x == xEnd || !(*x < hi)) continue;
        const Piece p(nodes, w, wl, wr, k);
        for (; x < xEnd && *x < hi; ++x) {
            const double A = *x - c0;
            double top = nodes[k + 1];
            if (A < top) {
                // Only part of the interval is affordable: a root needs the
                // difference negative at the lowest consumption.
                if (!(p.slope(A) - marginalUtility(c0, mh, nu) < 0)) continue;
                top = A;
            }
            const double a = firstOrderRoot(p, *x, mh, nu, nodes[k], top);
            const double c = *x - a;
            keepBetter(best[x - xA], {utility(c, mh, nu) + p.value(a), c, a, ChoiceKind::kInterior});
        }
    }

    storeChoices(model, sl, h, z, sc, best.data(), sol, valueOut);
}

}  // namespace

void checkContinuousModel(const Model& model, const char* solver) {
    const Parameters& p = model.par;
    for (int h = 0; h < kHealthStates; ++h)
        if (!(p.delta * model.hsA[h] + 1 > 0))
            throw kestrune::InputError(std::string("the ") + solver +
                                       " solver needs utility rising with consumption in both health states (1 + delta > 0)");
    if (!(p.nu > 0)) throw kestrune::InputError(std::string("the ") + solver + " solver needs a positive curvature nu");
    if (p.nu >= 1 && !(p.eMin > 0))
        throw kestrune::InputError(std::string("the ") + solver +
                                   " solver needs a positive floor eMin when nu is 1 or more");
}

struct ContinuousSolver::Work {
    ContinuousSolution solution;
    ContinuationWork continuation{kSubSteps};
};

ContinuousSolver::ContinuousSolver(const Model& model) : work_(std::make_unique<Work>()) {
    checkContinuousModel(model);
    work_->solution.kind.assign(decltype(Model::consumptionF)::size(), ChoiceKind::kInterior);
}

ContinuousSolver::~ContinuousSolver() = default;

const ContinuousSolution& ContinuousSolver::solution() const { return work_->solution; }

void ContinuousSolver::solvePeriod(Model& model, int g, int t) {
    solveOnContinuation(model, work_->continuation, g, t, kSubSteps, "continuous", solveState, work_->solution);
}

ContinuousSolution solveContinuous(Model& model, int lowest) {
    ContinuousSolver solver(model);
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= lowest; --t) solver.solvePeriod(model, g, t);
    return solver.solution();
}

}  // namespace kestrune20
