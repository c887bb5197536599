/*
 * Solves one period of the model for one sex by backward induction. For each income point,
 * solveOnContinuation builds savings nodes and tabulates the value of carrying savings into the
 * next period, with its slopes, then lets a state solver choose consumption for each health and
 * zeta state. The solver passed in can use StateContinuation, cornerChoices and storeChoices, the
 * last of which turns the choices into the interpolant the period before will read.
 * ContinuationWork carries these interpolants from call to call, so periods must be solved from
 * the last down.
 */
#include "kestrune20/continuation.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "numerics/tax_bequest.h"

namespace kestrune20 {

namespace {

// Nodes tabulated by one task.
constexpr int kNodeBlock = 96;

// W and its one-sided slopes at nodes k0 .. k1 - 1 of a slice. On each side
// of a node the floor and the tax bracket of every term are those of the
// midpoint of the interval on that side, so a bend at a node gives each
// interval its own slope.
void tabulateNodes(const Model& model, const Slice& sl, const ValueSlice* next, int k0, int k1, double* w,
                   double* wl, double* wr) {
    // The expectation is taken in stages: over the return and transitory shock for each next
    // state, then over next zeta, then over next health. The first and costliest stage does not
    // depend on today's health or zeta, so it is done once per node and shared by all of today's
    // states.
    const ContinuationTerms& ct = sl.terms;
    const Shocks& sh = model.shocks;
    const double* xA = model.xA.data();
    const double eMin = model.par.eMin;
    const int K = static_cast<int>(sl.a.size());
    // Each combination of shocks keeps the cash interval it last used as the starting point for
    // the next node. Savings rise from node to node, so the next interval is usually the same or
    // close by. Starting each block at 0 keeps blocks independent of one another.
    int interval[kReturnNodes][kHealthStates][kZetaNodes][kXiNodes];
    for (int k = 0; k < kReturnNodes; ++k)
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn)
                for (int e = 0; e < kXiNodes; ++e) interval[k][hn][zn][e] = 0;

    for (int n = k0; n < k1; ++n) {
        const double a = sl.a[n];
        // With nodes at 100, 200 and 400, the node at 200 looks at 150 on its left and 300 on its
        // right. The first and last nodes have no neighbour on one side and use their own position
        // there.
        const double left = n > 0 ? 0.5 * (sl.a[n - 1] + a) : a;
        const double right = n + 1 < K ? 0.5 * (a + sl.a[n + 1]) : a;
        double R[kReturnNodes], RL[kReturnNodes], RR[kReturnNodes], slopeL[kReturnNodes], slopeR[kReturnNodes];
        for (int k = 0; k < kReturnNodes; ++k) {
            R[k] = ct.resources(model, k, a);
            RL[k] = ct.resources(model, k, left);
            RR[k] = ct.resources(model, k, right);
            slopeL[k] = ct.resourceSlope(model, k, left);
            slopeR[k] = ct.resourceSlope(model, k, right);
        }
        // Expected next-period value over the return and the transitory shock,
        // for each next (h', z').
        double ev[kHealthStates][kZetaNodes], evL[kHealthStates][kZetaNodes], evR[kHealthStates][kZetaNodes];
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn) {
                const ValueSlice& f = next[stateIndexOf(hn, zn)];
                double sv = 0, sl_ = 0, sr = 0;
                for (int k = 0; k < kReturnNodes; ++k) {
                    double tv = 0, tl = 0, tr = 0;
                    for (int e = 0; e < kXiNodes; ++e) {
                        const double med = ct.medical[hn][zn][e];
                        const double xn = R[k] - med;
                        // Cash on hand never falls below eMin, whatever the medical cost, so the
                        // value is read at the floor when resources fall short.
                        const double x = xn > eMin ? xn : eMin;
                        const int j = interval[k][hn][zn][e] = stepInterval(xA, x, interval[k][hn][zn][e]);
                        const kestrune::CubicPoint p = kestrune::piecePoint(f[j], x);
                        const double v = p.value, d = p.slope;
                        const double q = sh.xiTrans[e];
                        tv += q * v;
                        // Where the floor binds, a little more saving leaves next period's cash
                        // unchanged, so the term adds nothing to the slope. Elsewhere the chain
                        // rule applies: the value's slope in cash times the slope of resources in
                        // savings.
                        if (RL[k] - med > eMin) tl += q * d * slopeL[k];
                        if (RR[k] - med > eMin) tr += q * d * slopeR[k];
                    }
                    sv += sh.rorTrans[k] * tv;
                    sl_ += sh.rorTrans[k] * tl;
                    sr += sh.rorTrans[k] * tr;
                }
                ev[hn][zn] = sv;
                evL[hn][zn] = sl_;
                evR[hn][zn] = sr;
            }
        const double bequest = kestrune::bequestUtility(model.beq, kestrune::netBequest(model.beq, a));
        const double bequestL = bequestSlope(model.beq, a, left);
        const double bequestR = bequestSlope(model.beq, a, right);
        for (int z = 0; z < kZetaNodes; ++z) {
            double ez[kHealthStates], ezL[kHealthStates], ezR[kHealthStates];
            for (int hn = 0; hn < kHealthStates; ++hn) {
                double sv = 0, sl_ = 0, sr = 0;
                for (int zn = 0; zn < kZetaNodes; ++zn) {
                    const double p = sh.zetaTrans[z * kZetaNodes + zn];
                    sv += p * ev[hn][zn];
                    sl_ += p * evL[hn][zn];
                    sr += p * evR[hn][zn];
                }
                ez[hn] = sv;
                ezL[hn] = sl_;
                ezR[hn] = sr;
            }
            for (int h = 0; h < kHealthStates; ++h) {
                double sv = 0, sl_ = 0, sr = 0;
                for (int hn = 0; hn < kHealthStates; ++hn) {
                    const double p = ct.health[h][hn];
                    sv += p * ez[hn];
                    sl_ += p * ezL[hn];
                    sr += p * ezR[hn];
                }
                // Tables are laid out state by state with K nodes each. Tasks given different node
                // ranges therefore write different elements and need no locking.
                const int hz = stateIndexOf(h, z);
                const double dw = ct.deathWeight[h], sw = ct.survivalWeight[h];
                w[hz * K + n] = dw * bequest + sw * sv;
                wl[hz * K + n] = dw * bequestL + sw * sl_;
                wr[hz * K + n] = dw * bequestR + sw * sr;
            }
        }
    }
}

}  // namespace

// The value's interpolant through (xA[i], f[i]) with the value function's own
// slopes m, limited so that it is monotone where the values are: a slope
// against its interval's secant becomes 0, and a pair of slopes large
// against the secant is scaled down (m is changed in place).
void valueInterpolant(const double* xA, const double* f, double* m, kestrune::CubicPiece* pieces) {
    for (int j = 0; j + 1 < kCashPoints; ++j) {
        // Slopes are limited interval by interval from left to right. The next interval can only
        // shrink the slope shared with this one or set it to 0, so a limit already met here stays
        // met.
        const double d = (f[j + 1] - f[j]) / (xA[j + 1] - xA[j]);
        if (d == 0) {
            m[j] = m[j + 1] = 0;
            continue;
        }
        double alpha = m[j] / d, beta = m[j + 1] / d;
        if (!(alpha >= 0)) alpha = 0;
        if (!(beta >= 0)) beta = 0;
        const double r = alpha * alpha + beta * beta;
        // Keeping the two ratios within a circle of radius 3 is a sufficient condition for a
        // monotone cubic. Ratios 4 and 3 give r = 25 and scale 0.6, so they become 2.4 and 1.8,
        // whose squares sum to 9.
        if (r > 9) {
            const double scale = 3 / std::sqrt(r);
            alpha *= scale;
            beta *= scale;
        }
        m[j] = alpha * d;
        m[j + 1] = beta * d;
    }
    kestrune::cubicPieces(xA, f, m, kCashPoints, pieces);
    // The piece at the last cash point has no interval of its own; it is a straight line with the
    // limited slope there.
    pieces[kCashPoints - 1] = {xA[kCashPoints - 1], f[kCashPoints - 1], m[kCashPoints - 1], 0, 0};
}

// The savings nodes of a slice: the cash grid's points above the floor with
// subSteps - 1 points between each pair, and every bend of the budget.
void makeSavingsNodes(const Model& model, int subSteps, Slice& sl) {
    // Savings are cash less the lowest consumption, so the largest node is what remains at the top
    // of the cash grid.
    const double c0 = model.consumA[0];
    const double aMax = model.xA[kCashPoints - 1] - c0;
    std::vector<double>& a = sl.a;
    a.clear();
    for (int i = 0; i + 1 < kCashPoints; ++i)
        for (int q = 0; q < subSteps; ++q)
            a.push_back(model.xA[i] + (model.xA[i + 1] - model.xA[i]) * q / subSteps - c0);
    a.push_back(aMax);
    // The first node must be exactly 0, since cornerChoices reads w[0] as the value of saving
    // nothing.
    a.front() = 0;
    const std::size_t base = a.size();
    appendBudgetBends(model, sl.terms, aMax, a);
    // The grid part is already in order, so only the appended bends are sorted before the two runs
    // are merged.
    std::sort(a.begin() + static_cast<long>(base), a.end());
    std::inplace_merge(a.begin(), a.begin() + static_cast<long>(base), a.end());
    // Nodes closer than rounding to the one before are dropped.
    std::size_t kept = 1;
    // The list is compacted in place, comparing with the last node kept. This also stops a bend
    // that falls on a grid point from leaving an interval of almost no width.
    for (std::size_t k = 1; k < a.size(); ++k)
        if (a[k] - a[kept - 1] > 1e-9 * (1 + a[kept - 1])) a[kept++] = a[k];
    a.resize(kept);
    // If the top node was dropped as too close to a bend just below it, that bend is moved up so
    // the nodes still reach aMax.
    if (a.back() < aMax) a.back() = aMax;
}

// The node interval that holds a: the k with a[k] < a <= a[k+1], within 0 .. K - 2.
int nodeInterval(const std::vector<double>& nodes, double a) {
    const int K = static_cast<int>(nodes.size());
    // For nodes 0, 10, 20, 30, savings of 20 give interval 1, the one ending at 20. Savings of 0
    // would give -1 and are clamped to 0; anything above 30 is clamped to 2. At least two nodes
    // are needed for the clamp to be valid.
    const int k = static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), a) - nodes.begin()) - 1;
    return std::clamp(k, 0, K - 2);
}


StateContinuation::StateContinuation(const Model& model, const Slice& sl, int h, int z)
    : nodes(sl.a),
      K(static_cast<int>(sl.a.size())),
      mh(model.par.delta * model.hsA[h] + 1),
      nu(model.par.nu),
      c0(model.consumA[0]) {
    // The offset must use the same K as tabulateNodes did. The pointers borrow the slice's tables,
    // so they are valid only until the slice is filled again.
    const std::size_t at = static_cast<std::size_t>(stateIndexOf(h, z)) * K;
    w = sl.w.data() + at;
    wl = sl.wl.data() + at;
    wr = sl.wr.data() + at;
}

// Sets the two corner candidates for each cash point: spend everything, or spend the lowest
// consumption and save the rest. The first overwrites whatever best held, so this must run before
// other candidates are compared.
void cornerChoices(const Model& model, const StateContinuation& sc, Choice* best) {
    for (int i = 0; i < kCashPoints; ++i) {
        const double x = model.xA[i];
        best[i] = {utility(x, sc.mh, sc.nu) + sc.w[0], x, 0, ChoiceKind::kConsumeAll};
        const double A = x - sc.c0;
        // With no cash beyond the lowest consumption the second corner does not exist.
        if (A > 0) {
            const Piece p = sc.piece(nodeInterval(sc.nodes, A));
            keepBetter(best[i], {utility(sc.c0, sc.mh, sc.nu) + p.value(A), sc.c0, A, ChoiceKind::kLowest});
        }
    }
}

void storeChoices(Model& model, const Slice& sl, int h, int z, const StateContinuation& sc, const Choice* best,
                  ContinuousSolution& sol, ValueSlice& valueOut) {
    const double* xA = model.xA.data();
    double value[kCashPoints], slope[kCashPoints];
    for (int i = 0; i < kCashPoints; ++i) {
        const Choice& b = best[i];
        value[i] = b.value;
        model.valueF(sl.g, sl.t, sl.s, h, z, i) = b.value;
        model.consumptionF(sl.g, sl.t, sl.s, h, z, i) = b.c;
        sol.kind[decltype(Model::consumptionF)::offset({sl.g, sl.t, sl.s, h, z, i})] = b.kind;
        // The value's slope is the marginal utility of consumption, except at
        // the lowest consumption, where more cash on hand is saved.
        slope[i] = marginalUtility(b.c, sc.mh, sc.nu);
        if (b.kind == ChoiceKind::kLowest || i == 0) {
            const double A = xA[i] - sc.c0;
            const Piece p = sc.piece(i == 0 ? 0 : nodeInterval(sc.nodes, A));
            // The larger slope wins because extra cash goes to its better use, spending or saving.
            // At the first cash point savings start from 0, so only the slope to the right of the
            // first node applies.
            slope[i] = std::max(slope[i], i == 0 ? sc.wr[0] : p.slope(A));
        }
    }
    valueInterpolant(xA, value, slope, valueOut.data());
}

// Everything is sized for the densest node set allowed, so the same tables serve every period.
ContinuationWork::ContinuationWork(int steps) : mostSubSteps(steps) {
    const int most = maxSavingsNodes(steps);
    for (Slice& sl : slices) {
        sl.a.reserve(most);
        sl.w.resize(static_cast<std::size_t>(kSliceStates) * most);
        sl.wl.resize(sl.w.size());
        sl.wr.resize(sl.w.size());
    }
    // Each slice needs at most most / kNodeBlock + 1 blocks: 200 nodes make three, starting at 0,
    // 96 and 192.
    blocks.reserve(kIncomePoints * (most / kNodeBlock + 1));
}

void solveOnContinuation(Model& model, ContinuationWork& w, int g, int t, int subSteps, const char* solver,
                         StateSolver solveState, ContinuousSolution& sol) {
    // A denser node set could run past the end of the value and slope tables, so it is refused
    // before anything is written.
    if (subSteps > w.mostSubSteps) throw std::logic_error("savings nodes denser than the work tables hold");
    if (t == kPeriods - 1) {
        // Nothing follows the last period, so the next value and its slope are zero and only the
        // bequest gives savings a worth.
        for (ValueSlice& v : w.next)  // the value after the last period
            for (int j = 0; j < kCashPoints; ++j) v[j] = {model.xA[j], 0, 0, 0, 0};
    } else if (w.lastSex != g || w.lastPeriod != t + 1) {
        throw std::logic_error(std::string("the ") + solver + " solver solves each sex's periods from the last down");
    }
#pragma omp parallel for schedule(static, 1)
    for (int s = 0; s < kIncomePoints; ++s) {
        Slice& sl = w.slices[s];
        sl.g = g;
        sl.t = t;
        sl.s = s;
        sl.terms = continuationTerms(model, g, t, s);
        makeSavingsNodes(model, subSteps, sl);
    }
    // Slices can have different node counts because their bends differ. Cutting them all into
    // small blocks in one list lets threads share the work evenly.
    w.blocks.clear();
    for (int s = 0; s < kIncomePoints; ++s) {
        const int K = static_cast<int>(w.slices[s].a.size());
        for (int k0 = 0; k0 < K; k0 += kNodeBlock) w.blocks.push_back({s, k0, std::min(K, k0 + kNodeBlock)});
    }
#pragma omp parallel for schedule(dynamic, 1)
    // The loop's closing barrier is needed: the state solvers below read whole slices, including
    // nodes filled by other threads.
    for (std::size_t b = 0; b < w.blocks.size(); ++b) {
        Slice& sl = w.slices[w.blocks[b].s];
        tabulateNodes(model, sl, &w.next[w.blocks[b].s * kSliceStates], w.blocks[b].k0, w.blocks[b].k1, sl.w.data(),
                      sl.wl.data(), sl.wr.data());
    }
#pragma omp parallel for schedule(dynamic, 1)
    for (int task = 0; task < kIncomePoints * kSliceStates; ++task) {
        // Splitting hz this way must stay the inverse of stateIndexOf, because tabulateNodes finds
        // the stored interpolants through that index.
        const int s = task / kSliceStates, hz = task % kSliceStates;
        solveState(model, w.slices[s], hz / kZetaNodes, hz % kZetaNodes, sol, w.current[task]);
    }
    // The swap makes this period's interpolants the next-period values for a call with t - 1. The
    // recorded sex and period let that call confirm it follows this one.
    std::swap(w.next, w.current);
    w.lastSex = g;
    w.lastPeriod = t;
}

}  // namespace kestrune20
