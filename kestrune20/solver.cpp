#include "kestrune20/solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/interp.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/shocks.h"

namespace kestrune20 {

namespace {

// Skipping a candidate needs its bound to fall short of a state's best value
// by this fraction of the magnitudes involved: rounding moves the values by
// some 1e-14 of them.
constexpr double kBoundMargin = 1e-9;
// Candidates first evaluated at every kCoarseStep-th point, the largest
// affordable point included; the gaps between them are then split in halves
// as long as some state may still gain there.
constexpr int kCoarseStep = 16;

// Two doubles in one register; element-wise IEEE arithmetic, nothing fused.
typedef double Lanes2 __attribute__((vector_size(16)));
static_assert(kStates == 16, "the expectation sums are kept in eight pairs of states");

// The j with xA[j] < x <= xA[j+1], held within 0 .. n-2, stepping from a
// nearby interval. On a strictly increasing grid this is the bisection's
// bracket for every x (a non-number gives 0).
inline int bracketFrom(const double* g, double x, int j) {
    while (j > 0 && !(g[j] < x)) --j;
    while (j < kCashPoints - 2 && g[j + 1] < x) ++j;
    return j;
}

// The bracket of x on a strictly increasing grid, from the bracket of the
// lower edge of x's slice of the grid's range.
inline int bracketOf(const SolverGrid& grid, const double* xA, double x) {
    const double q = (x - grid.sliceOrigin) * grid.sliceScale;
    int slice = 0;
    if (q >= SolverGrid::kBracketSlices)
        slice = SolverGrid::kBracketSlices - 1;
    else if (q > 0)
        slice = static_cast<int>(q);
    return bracketFrom(xA, x, grid.sliceBracket[slice]);
}

// Next period's value at each of the 256 terms of one candidate, given the
// resources (after-tax income plus savings) at each return node.
inline void termValues(const double* xA, const SolverGrid& grid, const PeriodTables& pt, double eMin,
                       const double* resources, double* nextValue) {
    for (int k = 0; k < kReturnNodes; ++k) {
        const double r = resources[k];
        for (int hNext = 0; hNext < kHealthStates; ++hNext)
            for (int zNext = 0; zNext < kZetaNodes; ++zNext) {
                const double* f = pt.nextValue[hNext][zNext];
                const double* drop = pt.nextValueDrop[hNext][zNext];
                const double* med = pt.medical[hNext][zNext];
                double* out = nextValue + termIndex(k, hNext, zNext, 0);
                if (grid.cashAscending) {
                    // Brackets first; where the floor binds, the interpolation
                    // at eMin in its bracket, which is how the slice's value at
                    // eMin is formed. Then the interpolations two at a time.
                    alignas(16) double x[kXiNodes];
                    int b[kXiNodes];
                    for (int e = 0; e < kXiNodes; ++e) {
                        const double w = r - med[e];
                        if (w > eMin) {
                            x[e] = w;
                            b[e] = bracketOf(grid, xA, w);
                        } else {
                            x[e] = eMin;
                            b[e] = grid.floorBracket;
                        }
                    }
                    for (int e = 0; e < kXiNodes; e += 2) {
                        const int b0 = b[e], b1 = b[e + 1];
                        const Lanes2 xx = *reinterpret_cast<const Lanes2*>(x + e);
                        const Lanes2 upper = {xA[b0 + 1], xA[b1 + 1]};
                        const Lanes2 fall = {drop[b0], drop[b1]};
                        const Lanes2 width = {grid.cashDrop[b0], grid.cashDrop[b1]};
                        const Lanes2 base = {f[b0 + 1], f[b1 + 1]};
                        const Lanes2 v = (xx - upper) * fall / width + base;
                        out[e] = v[0];
                        out[e + 1] = v[1];
                    }
                    continue;
                }
                for (int e = 0; e < kXiNodes; ++e) {
                    const double x = r - med[e];
                    if (!(x > eMin)) {
                        out[e] = pt.floorValue[hNext][zNext];
                        continue;
                    }
                    const int b = kestrune::locate(xA, x, kCashPoints);
                    out[e] = (x - xA[b + 1]) * drop[b] / grid.cashDrop[b] + f[b + 1];
                }
            }
    }
}

// The expectation of every state, each summed in term order; the states are
// independent sums, kept two to a register.
inline void expectations(const PeriodTables& pt, const double* nextValue, double* sum) {
    Lanes2 s0 = {0, 0}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (int n = 0; n < kTerms; ++n) {
        const double v = nextValue[n];
        const Lanes2 vv = {v, v};
        const Lanes2* p = reinterpret_cast<const Lanes2*>(pt.prob[n]);
        s0 = vv * p[0] + s0;
        s1 = vv * p[1] + s1;
        s2 = vv * p[2] + s2;
        s3 = vv * p[3] + s3;
        s4 = vv * p[4] + s4;
        s5 = vv * p[5] + s5;
        s6 = vv * p[6] + s6;
        s7 = vv * p[7] + s7;
    }
    const Lanes2 lanes[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    __builtin_memcpy(sum, lanes, sizeof lanes);
}

// The largest |next value| of a candidate's terms, in four running maxima of
// pairs. A non-number is passed over: it makes the sums non-numbers, and then
// no bound skips.
inline double largestMagnitude(const double* nextValue) {
    const Lanes2 zero = {0, 0};
    Lanes2 m0 = zero, m1 = zero, m2 = zero, m3 = zero;
    const Lanes2* v = reinterpret_cast<const Lanes2*>(nextValue);
    for (int n = 0; n < kTerms / 2; n += 4) {
        const Lanes2 a0 = v[n] < zero ? -v[n] : v[n], a1 = v[n + 1] < zero ? -v[n + 1] : v[n + 1];
        const Lanes2 a2 = v[n + 2] < zero ? -v[n + 2] : v[n + 2], a3 = v[n + 3] < zero ? -v[n + 3] : v[n + 3];
        m0 = a0 > m0 ? a0 : m0;
        m1 = a1 > m1 ? a1 : m1;
        m2 = a2 > m2 ? a2 : m2;
        m3 = a3 > m3 ? a3 : m3;
    }
    m0 = m1 > m0 ? m1 : m0;
    m2 = m3 > m2 ? m3 : m2;
    m0 = m2 > m0 ? m2 : m0;
    return m0[1] > m0[0] ? m0[1] : m0[0];
}

// The search of one cash point: each evaluated candidate's value for every
// state, kept with its bequest and expectation parts, which bound the values
// of larger consumption.
struct CandidateSearch {
    const Model& model;
    const SolverGrid& grid;
    const PeriodTables& pt;
    const int i;
    CashPointResult& out;
    double resources[kConsumptionPoints][kReturnNodes];
    double bequestPart[kConsumptionPoints][kStates];   // (1 - S) * beta * bequest utility
    double futurePart[kConsumptionPoints][kStates];    // beta * S * expectation
    double magnitude[kConsumptionPoints];              // largest |next value| of the candidate's terms

    // The tables are filled as candidates are evaluated, not cleared first.
    CandidateSearch(const Model& m, const SolverGrid& gr, const PeriodTables& p, int cash, CashPointResult& r)
        : model(m), grid(gr), pt(p), i(cash), out(r) {}

    void evaluate(int j) {
        alignas(64) double nextValue[kTerms];
        termValues(model.xA.data(), grid, pt, model.par.eMin, resources[j], nextValue);
        double sum[kStates];
        expectations(pt, nextValue, sum);
        magnitude[j] = largestMagnitude(nextValue);
        const double bequest = model.bequestTable(i, j);
        for (int hz = 0; hz < kStates; ++hz) {
            const int h = hz / kZetaNodes;
            const double bq = pt.deathWeight[h] * bequest;
            const double sv = pt.survivalWeight[h] * sum[hz];
            bequestPart[j][hz] = bq;
            futurePart[j][hz] = sv;
            const double value = bq + model.utilityTable(h, j) + sv;
            // Candidates come in any order: the smaller consumption wins a tie.
            if (value > out.value[hz] || (value == out.value[hz] && j < out.choice[hz])) {
                out.value[hz] = value;
                out.choice[hz] = j;
            }
        }
        ++out.evaluated;
    }

    // Whether some state may gain at a consumption point above the evaluated
    // candidate ja whose utility is at most that of point jTop.
    bool mayGain(int ja, int jTop) const {
        for (int hz = 0; hz < kStates; ++hz) {
            const int h = hz / kZetaNodes;
            const double bq = bequestPart[ja][hz], sv = futurePart[ja][hz], u = model.utilityTable(h, jTop);
            const double best = out.value[hz];
            // The expectation at lower savings can exceed the anchor's by the
            // slices' dips, and each sum is off by rounding of its terms.
            const double allowance =
                pt.survivalWeight[h] * pt.probTotal *
                (2 * pt.valueDip + kBoundMargin * (pt.valueScale + magnitude[ja] + pt.valueDip));
            const double margin = kBoundMargin * (std::fabs(bq) + std::fabs(u) + std::fabs(sv) + std::fabs(best)) + allowance;
            if (!(bq + u + sv + margin < best)) return true;
        }
        return false;
    }

    // The points strictly between evaluated candidates ja and jb.
    void refine(int ja, int jb) {
        if (jb - ja < 2 || !mayGain(ja, jb - 1)) return;
        const int m = ja + (jb - ja) / 2;
        evaluate(m);
        refine(ja, m);
        refine(m, jb);
    }
};

}  // namespace

SolverGrid makeSolverGrid(const Model& model) {
    SolverGrid grid;
    const double* xA = model.xA.data();
    grid.cashAscending = true;
    for (int j = 0; j + 1 < kCashPoints; ++j) {
        grid.cashDrop[j] = xA[j] - xA[j + 1];
        if (!(xA[j] < xA[j + 1])) grid.cashAscending = false;
    }
    grid.floorBracket = kestrune::locate(xA, model.par.eMin, kCashPoints);
    if (grid.cashAscending) {
        grid.sliceOrigin = xA[0];
        grid.sliceScale = SolverGrid::kBracketSlices / (xA[kCashPoints - 1] - xA[0]);
        for (int q = 0; q < SolverGrid::kBracketSlices; ++q)
            grid.sliceBracket[q] =
                static_cast<unsigned char>(kestrune::locate(xA, grid.sliceOrigin + q / grid.sliceScale, kCashPoints));
    }
    grid.utilityRises = true;
    for (int h = 0; h < kHealthStates; ++h)
        for (int j = 0; j + 1 < kConsumptionPoints; ++j)
            if (!(model.utilityTable(h, j) <= model.utilityTable(h, j + 1))) grid.utilityRises = false;
    grid.bequestFalls = true;
    for (int i = 0; i < kCashPoints; ++i)
        for (int j = 0; j + 1 < kConsumptionPoints && model.consumA[j + 1] <= xA[i]; ++j)
            if (!(model.bequestTable(i, j) >= model.bequestTable(i, j + 1))) grid.bequestFalls = false;
    return grid;
}

void preparePeriod(const Model& model, int g, int t, int s, PeriodTables& out) {
    const Shocks& sh = model.shocks;
    out.g = g;
    out.t = t;
    out.s = s;
    out.income = model.incomeProfile(g, s, t + 1);
    nextMedicalCosts(model, g, t, s, out.medical);
    for (int h = 0; h < kHealthStates; ++h)
        for (int z = 0; z < kZetaNodes; ++z)
            for (int k = 0; k < kReturnNodes; ++k)
                for (int hNext = 0; hNext < kHealthStates; ++hNext)
                    for (int zNext = 0; zNext < kZetaNodes; ++zNext)
                        for (int e = 0; e < kXiNodes; ++e)
                            out.prob[termIndex(k, hNext, zNext, e)][stateIndex(h, z)] =
                                model.healthTransition(g, t, s, h, hNext) * sh.zetaTrans[z * kZetaNodes + zNext] *
                                sh.rorTrans[k] * sh.xiTrans[e];
    for (int h = 0; h < kHealthStates; ++h) {
        const double S = model.survivalProfile(g, t, h, s);
        out.deathWeight[h] = (1 - S) * model.par.beta;
        out.survivalWeight[h] = model.par.beta * S;
    }
    const double eMin = model.par.eMin;
    const int b = kestrune::locate(model.xA.data(), eMin, kCashPoints);  // the floor's bracket
    for (int hNext = 0; hNext < kHealthStates; ++hNext)
        for (int zNext = 0; zNext < kZetaNodes; ++zNext) {
            const double* f = model.valueF.row(g, t + 1, s, hNext, zNext);
            out.nextValue[hNext][zNext] = f;
            for (int j = 0; j + 1 < kCashPoints; ++j) out.nextValueDrop[hNext][zNext][j] = f[j] - f[j + 1];
            out.floorValue[hNext][zNext] =
                (eMin - model.xA[b + 1]) * out.nextValueDrop[hNext][zNext][b] / (model.xA[b] - model.xA[b + 1]) + f[b + 1];
        }

    // What the bounds for skipping candidates rest on, from the numbers at hand.
    bool hold = true;
    double probTotal = 0;
    for (int hz = 0; hz < kStates; ++hz) {
        double total = 0;
        for (int n = 0; n < kTerms; ++n) {
            const double p = out.prob[n][hz];
            if (!(p >= 0 && p < HUGE_VAL)) hold = false;
            total += p;
        }
        probTotal = std::fmax(probTotal, total);
    }
    for (int h = 0; h < kHealthStates; ++h) {
        const double dw = out.deathWeight[h], sw = out.survivalWeight[h];
        if (!(dw >= 0 && dw < HUGE_VAL && sw >= 0 && sw < HUGE_VAL)) hold = false;
    }
    double dip = 0, scale = 0;
    for (int hNext = 0; hNext < kHealthStates; ++hNext)
        for (int zNext = 0; zNext < kZetaNodes; ++zNext) {
            const double* f = out.nextValue[hNext][zNext];
            const double floorValue = out.floorValue[hNext][zNext];
            if (!(std::fabs(floorValue) < HUGE_VAL)) hold = false;
            scale = std::fmax(scale, std::fabs(floorValue));
            if (!(f[0] <= f[1] && f[kCashPoints - 2] <= f[kCashPoints - 1])) hold = false;
            double highest = -HUGE_VAL;
            for (int j = 0; j < kCashPoints; ++j) {
                if (!(std::fabs(f[j]) < HUGE_VAL)) hold = false;
                scale = std::fmax(scale, std::fabs(f[j]));
                highest = std::fmax(highest, f[j]);
                dip = std::fmax(dip, highest - f[j]);
            }
        }
    out.boundsHold = hold && dip < HUGE_VAL && probTotal < HUGE_VAL;
    out.valueDip = dip;
    out.valueScale = scale;
    out.probTotal = probTotal;
}

void solveCashPoint(const Model& model, const SolverGrid& grid, const PeriodTables& pt, int i,
                    CashPointResult& out) {
    const double* xA = model.xA.data();
    const double* consumA = model.consumA.data();
    const double* rorNodes = model.shocks.rorNodes.data();

    for (int hz = 0; hz < kStates; ++hz) {
        out.value[hz] = kNoChoiceValue;
        out.choice[hz] = 0;
    }
    out.evaluated = 0;
    int count = 0;  // the affordable candidates 0 .. count - 1
    while (count < kConsumptionPoints && !(consumA[count] > xA[i])) ++count;

    CandidateSearch search(model, grid, pt, i, out);
    for (int j = 0; j < count; ++j) {
        const double a = xA[i] - consumA[j];
        for (int k = 0; k < kReturnNodes; ++k)
            search.resources[j][k] = kestrune::afterTaxIncome(model.tax, a * rorNodes[k] + pt.income) + a;
    }

    // The bounds also need resources that fall as consumption rises.
    bool bounded = pt.boundsHold && grid.cashAscending && grid.utilityRises && grid.bequestFalls;
    for (int j = 0; bounded && j + 1 < count; ++j)
        for (int k = 0; k < kReturnNodes; ++k)
            if (!(search.resources[j][k] >= search.resources[j + 1][k])) bounded = false;

    if (!bounded || count == 0) {
        for (int j = 0; j < count; ++j) search.evaluate(j);
        return;
    }
    int last = 0;
    search.evaluate(0);
    for (int j = kCoarseStep; j < count; j += kCoarseStep) search.evaluate(last = j);
    if (last != count - 1) search.evaluate(count - 1);
    for (int ja = 0; ja < count - 1; ja += kCoarseStep) search.refine(ja, std::min(ja + kCoarseStep, count - 1));
}

SolverWork::SolverWork(const Model& model) : grid(makeSolverGrid(model)), tables(kIncomePoints) {}

void solvePeriod(Model& model, SolverWork& work, int g, int t, int first, int last) {
    const int points = last - first;
    const int tasks = kIncomePoints * (points > 0 ? points : 0);
    const SolverGrid& grid = work.grid;
    std::vector<PeriodTables>& tables = work.tables;
#pragma omp parallel for schedule(static, 1)
    for (int s = 0; s < kIncomePoints; ++s) preparePeriod(model, g, t, s, tables[s]);

    // Cash points of one period are independent; the richest try the
    // most candidates, so they are handed out first.
#pragma omp parallel for schedule(dynamic, 1)
    for (int task = 0; task < tasks; ++task) {
        const int s = task % kIncomePoints;
        const int i = last - 1 - task / kIncomePoints;
        CashPointResult r;
        solveCashPoint(model, grid, tables[s], i, r);
        for (int h = 0; h < kHealthStates; ++h)
            for (int z = 0; z < kZetaNodes; ++z) {
                const int hz = stateIndex(h, z);
                const double c = model.consumA[r.choice[hz]];
                model.valueF(g, t, s, h, z, i) = r.value[hz];
                model.consumptionF(g, t, s, h, z, i) = c;
            }
    }
}

}  // namespace kestrune20
