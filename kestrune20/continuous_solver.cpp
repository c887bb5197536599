#include "kestrune20/continuous_solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "base/errors.h"
#include "numerics/interp.h"
#include "numerics/maximise.h"
#include "numerics/shape_cubic.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/continuous_budget.h"

namespace kestrune20 {

namespace {

// States that share one (sex, period, income point): health h and persistent
// node z, z fastest.
constexpr int kSliceStates = kHealthStates * kZetaNodes;
// Savings nodes between two cash-grid points (counted from the floor).
constexpr int kSubSteps = 16;
// At most: the cash grid's nodes with their sub-steps, the top, two kinds of
// tax bend per threshold (and income reaching zero) for each return node, the
// estate-tax exemption and one floor bend per next-period term.
constexpr int kMaxNodes = (kCashPoints - 1) * kSubSteps + 1 + kReturnNodes * (kestrune::kTaxThresholds + 1) + 1 +
                          kReturnNodes * kHealthStates * kZetaNodes * kXiNodes;
// Nodes tabulated by one task.
constexpr int kNodeBlock = 96;

// A next-period value slice: piece j on the cash grid's interval j, piece
// kCashPoints - 1 the line beyond the top point.
using ValueSlice = std::array<kestrune::CubicPiece, kCashPoints>;

// The value's interpolant through (xA[i], f[i]) with the value function's own
// slopes m, limited so that it is monotone where the values are: a slope
// against its interval's secant becomes 0, and a pair of slopes large
// against the secant is scaled down (m is changed in place).
void valueInterpolant(const double* xA, const double* f, double* m, kestrune::CubicPiece* pieces) {
    for (int j = 0; j + 1 < kCashPoints; ++j) {
        const double d = (f[j + 1] - f[j]) / (xA[j + 1] - xA[j]);
        if (d == 0) {
            m[j] = m[j + 1] = 0;
            continue;
        }
        double alpha = m[j] / d, beta = m[j + 1] / d;
        if (!(alpha >= 0)) alpha = 0;
        if (!(beta >= 0)) beta = 0;
        const double r = alpha * alpha + beta * beta;
        if (r > 9) {
            const double scale = 3 / std::sqrt(r);
            alpha *= scale;
            beta *= scale;
        }
        m[j] = alpha * d;
        m[j + 1] = beta * d;
    }
    kestrune::cubicPieces(xA, f, m, kCashPoints, pieces);
    pieces[kCashPoints - 1] = {xA[kCashPoints - 1], f[kCashPoints - 1], m[kCashPoints - 1], 0, 0};
}

// The interval of x for a value slice, stepping from a nearby one: the j with
// xA[j] < x <= xA[j+1], or kCashPoints - 1 above the top.
inline int stepInterval(const double* xA, double x, int j) {
    while (j > 0 && !(xA[j] < x)) --j;
    while (j < kCashPoints - 1 && xA[j + 1] < x) ++j;
    return j;
}

inline double utility(double c, double mh, double nu) {
    if (nu == 1) return std::log(c) * mh;
    return std::pow(c, 1 - nu) * mh / (1 - nu);
}
inline double marginalUtility(double c, double mh, double nu) { return mh * std::pow(c, -nu); }
// The consumption whose marginal utility is w; infinite when w is not positive.
inline double consumptionAtMarginal(double w, double mh, double nu) {
    return w > 0 ? std::pow(w / mh, -1 / nu) : HUGE_VAL;
}

// What the 16 states of one (sex, period, income point) share.
struct Slice {
    int g = 0, t = 0, s = 0;
    ContinuationTerms terms;
    std::vector<double> a;          // savings nodes, ascending, from 0
    std::vector<double> w, wl, wr;  // continuation and its slopes from the left and right, [hz][node]
};

// The savings nodes of a slice: the cash grid's points above the floor with
// kSubSteps - 1 points between each pair, and every bend of the budget.
void makeSavingsNodes(const Model& model, Slice& sl) {
    const double c0 = model.consumA[0];
    const double aMax = model.xA[kCashPoints - 1] - c0;
    std::vector<double>& a = sl.a;
    a.clear();
    for (int i = 0; i + 1 < kCashPoints; ++i)
        for (int q = 0; q < kSubSteps; ++q)
            a.push_back(model.xA[i] + (model.xA[i + 1] - model.xA[i]) * q / kSubSteps - c0);
    a.push_back(aMax);
    a.front() = 0;
    const std::size_t base = a.size();
    appendBudgetBends(model, sl.terms, aMax, a);
    std::sort(a.begin() + static_cast<long>(base), a.end());
    std::inplace_merge(a.begin(), a.begin() + static_cast<long>(base), a.end());
    // Nodes closer than rounding to the one before are dropped.
    std::size_t kept = 1;
    for (std::size_t k = 1; k < a.size(); ++k)
        if (a[k] - a[kept - 1] > 1e-9 * (1 + a[kept - 1])) a[kept++] = a[k];
    a.resize(kept);
    if (a.back() < aMax) a.back() = aMax;
}

// W and its one-sided slopes at nodes k0 .. k1 - 1 of a slice. On each side
// of a node the floor and the tax bracket of every term are those of the
// midpoint of the interval on that side, so a bend at a node gives each
// interval its own slope.
void tabulateNodes(const Model& model, const Slice& sl, const ValueSlice* next, int k0, int k1, double* w,
                   double* wl, double* wr) {
    const ContinuationTerms& ct = sl.terms;
    const Shocks& sh = model.shocks;
    const double* xA = model.xA.data();
    const double eMin = model.par.eMin;
    const int K = static_cast<int>(sl.a.size());
    int interval[kReturnNodes][kHealthStates][kZetaNodes][kXiNodes];
    for (int k = 0; k < kReturnNodes; ++k)
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn)
                for (int e = 0; e < kXiNodes; ++e) interval[k][hn][zn][e] = 0;

    for (int n = k0; n < k1; ++n) {
        const double a = sl.a[n];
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
                        const double x = xn > eMin ? xn : eMin;
                        const int j = interval[k][hn][zn][e] = stepInterval(xA, x, interval[k][hn][zn][e]);
                        const kestrune::CubicPoint p = kestrune::piecePoint(f[j], x);
                        const double v = p.value, d = p.slope;
                        const double q = sh.xiTrans[e];
                        tv += q * v;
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
                const int hz = stateIndexOf(h, z);
                const double dw = ct.deathWeight[h], sw = ct.survivalWeight[h];
                w[hz * K + n] = dw * bequest + sw * sv;
                wl[hz * K + n] = dw * bequestL + sw * sl_;
                wr[hz * K + n] = dw * bequestR + sw * sr;
            }
        }
    }
}

// The cubic Hermite piece of W on node interval k.
struct Piece {
    double a0, w0, m0, c2, c3;
    Piece(const std::vector<double>& a, const double* w, const double* wl, const double* wr, int k) {
        const double h = a[k + 1] - a[k];
        const double d = (w[k + 1] - w[k]) / h;
        a0 = a[k];
        w0 = w[k];
        m0 = wr[k];
        const double m1 = wl[k + 1];
        c2 = (3 * d - 2 * m0 - m1) / h;
        c3 = (m0 + m1 - 2 * d) / (h * h);
    }
    double value(double a) const {
        const double u = a - a0;
        return w0 + u * (m0 + u * (c2 + u * c3));
    }
    double slope(double a) const {
        const double u = a - a0;
        return m0 + u * (2 * c2 + 3 * c3 * u);
    }
    double curvature(double a) const { return 2 * c2 + 6 * c3 * (a - a0); }
};

// The node interval that holds a: the k with a[k] < a <= a[k+1], within 0 .. K - 2.
int nodeInterval(const std::vector<double>& nodes, double a) {
    const int K = static_cast<int>(nodes.size());
    const int k = static_cast<int>(std::lower_bound(nodes.begin(), nodes.end(), a) - nodes.begin()) - 1;
    return std::clamp(k, 0, K - 2);
}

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

struct Choice {
    double value, c, a;
    ChoiceKind kind;
};

// Keeps the better of two choices; the smaller consumption wins a tie.
inline void keepBetter(Choice& best, const Choice& cand) {
    if (cand.value > best.value || (cand.value == best.value && cand.c < best.c)) best = cand;
}

// Solves state (h, z) of a slice at every cash point; writes its rules and
// kinds and the interpolant of its value for the period before.
void solveState(Model& model, const Slice& sl, int h, int z, ContinuousSolution& sol, ValueSlice& valueOut) {
    const double* xA = model.xA.data();
    const double c0 = model.consumA[0];
    const double nu = model.par.nu;
    const double mh = model.par.delta * model.hsA[h] + 1;
    const int hz = stateIndexOf(h, z);
    const int K = static_cast<int>(sl.a.size());
    const double* w = sl.w.data() + static_cast<std::size_t>(hz) * K;
    const double* wl = sl.wl.data() + static_cast<std::size_t>(hz) * K;
    const double* wr = sl.wr.data() + static_cast<std::size_t>(hz) * K;
    const std::vector<double>& nodes = sl.a;

    // The difference W' - u' at savings a_k is positive from the left (right)
    // exactly when cash on hand exceeds a_k plus the consumption whose
    // marginal utility is the left (right) slope.
    std::array<double, kMaxNodes> xLeft, xRight;
    for (int k = 0; k < K; ++k) {
        xRight[k] = nodes[k] + consumptionAtMarginal(wr[k], mh, nu);
        xLeft[k] = wl[k] == wr[k] ? xRight[k] : nodes[k] + consumptionAtMarginal(wl[k], mh, nu);
    }

    std::array<Choice, kCashPoints> best;
    for (int i = 0; i < kCashPoints; ++i) {
        const double x = xA[i];
        best[i] = {utility(x, mh, nu) + w[0], x, 0, ChoiceKind::kConsumeAll};
        const double A = x - c0;
        if (A > 0) {
            const Piece p(nodes, w, wl, wr, nodeInterval(nodes, A));
            keepBetter(best[i], {utility(c0, mh, nu) + p.value(A), c0, A, ChoiceKind::kLowest});
        }
    }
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

    double value[kCashPoints], slope[kCashPoints];
    for (int i = 0; i < kCashPoints; ++i) {
        const Choice& b = best[i];
        value[i] = b.value;
        model.valueF(sl.g, sl.t, sl.s, h, z, i) = b.value;
        model.consumptionF(sl.g, sl.t, sl.s, h, z, i) = b.c;
        sol.kind[decltype(Model::consumptionF)::offset({sl.g, sl.t, sl.s, h, z, i})] = b.kind;
        // The value's slope is the marginal utility of consumption, except at
        // the lowest consumption, where more cash on hand is saved.
        slope[i] = marginalUtility(b.c, mh, nu);
        if (b.kind == ChoiceKind::kLowest || i == 0) {
            const double A = xA[i] - c0;
            const Piece p(nodes, w, wl, wr, i == 0 ? 0 : nodeInterval(nodes, A));
            slope[i] = std::max(slope[i], i == 0 ? wr[0] : p.slope(A));
        }
    }
    valueInterpolant(xA, value, slope, valueOut.data());
}

}  // namespace

void checkContinuousModel(const Model& model) {
    const Parameters& p = model.par;
    for (int h = 0; h < kHealthStates; ++h)
        if (!(p.delta * model.hsA[h] + 1 > 0))
            throw kestrune::InputError(
                "the continuous solver needs utility rising with consumption in both health states (1 + delta > 0)");
    if (!(p.nu > 0)) throw kestrune::InputError("the continuous solver needs a positive curvature nu");
    if (p.nu >= 1 && !(p.eMin > 0))
        throw kestrune::InputError("the continuous solver needs a positive floor eMin when nu is 1 or more");
}

struct ContinuousSolver::Work {
    struct Block {
        int s, k0, k1;
    };
    ContinuousSolution solution;
    std::vector<Slice> slices{kIncomePoints};
    // The interpolants of the value of the period after and of the one being
    // solved, [s][hz].
    std::vector<ValueSlice> next{kIncomePoints * kSliceStates}, current{kIncomePoints * kSliceStates};
    std::vector<Block> blocks;
    int lastSex = -1, lastPeriod = -1;  // the period solved last
};

ContinuousSolver::ContinuousSolver(const Model& model) : work_(std::make_unique<Work>()) {
    checkContinuousModel(model);
    work_->solution.kind.assign(decltype(Model::consumptionF)::size(), ChoiceKind::kInterior);
    for (Slice& sl : work_->slices) {
        sl.a.reserve(kMaxNodes);
        sl.w.resize(static_cast<std::size_t>(kSliceStates) * kMaxNodes);
        sl.wl.resize(sl.w.size());
        sl.wr.resize(sl.w.size());
    }
    work_->blocks.reserve(kIncomePoints * (kMaxNodes / kNodeBlock + 1));
}

ContinuousSolver::~ContinuousSolver() = default;

const ContinuousSolution& ContinuousSolver::solution() const { return work_->solution; }

void ContinuousSolver::solvePeriod(Model& model, int g, int t) {
    Work& w = *work_;
    if (t == kPeriods - 1) {
        for (ValueSlice& v : w.next)  // the value after the last period
            for (int j = 0; j < kCashPoints; ++j) v[j] = {model.xA[j], 0, 0, 0, 0};
    } else if (w.lastSex != g || w.lastPeriod != t + 1) {
        throw std::logic_error("the continuous solver solves each sex's periods from the last down");
    }
#pragma omp parallel for schedule(static, 1)
    for (int s = 0; s < kIncomePoints; ++s) {
        Slice& sl = w.slices[s];
        sl.g = g;
        sl.t = t;
        sl.s = s;
        sl.terms = continuationTerms(model, g, t, s);
        makeSavingsNodes(model, sl);
    }
    w.blocks.clear();
    for (int s = 0; s < kIncomePoints; ++s) {
        const int K = static_cast<int>(w.slices[s].a.size());
        for (int k0 = 0; k0 < K; k0 += kNodeBlock) w.blocks.push_back({s, k0, std::min(K, k0 + kNodeBlock)});
    }
#pragma omp parallel for schedule(dynamic, 1)
    for (std::size_t b = 0; b < w.blocks.size(); ++b) {
        Slice& sl = w.slices[w.blocks[b].s];
        tabulateNodes(model, sl, &w.next[w.blocks[b].s * kSliceStates], w.blocks[b].k0, w.blocks[b].k1, sl.w.data(),
                      sl.wl.data(), sl.wr.data());
    }
#pragma omp parallel for schedule(dynamic, 1)
    for (int task = 0; task < kIncomePoints * kSliceStates; ++task) {
        const int s = task / kSliceStates, hz = task % kSliceStates;
        solveState(model, w.slices[s], hz / kZetaNodes, hz % kZetaNodes, w.solution, w.current[task]);
    }
    std::swap(w.next, w.current);
    w.lastSex = g;
    w.lastPeriod = t;
}

ContinuousSolution solveContinuous(Model& model, int lowest) {
    ContinuousSolver solver(model);
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= lowest; --t) solver.solvePeriod(model, g, t);
    return solver.solution();
}

}  // namespace kestrune20
