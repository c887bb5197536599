#include "kestrune20/solver.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/interp.h"
#include "common/tax_bequest.h"
#if defined(KESTRUNE_PLAIN_FORMS)
#include "bench/k20/plain_forms.h"
#endif

namespace kestrune20 {

namespace {

constexpr double kNoChoiceValue = -1000000;

// Two doubles in one register; element-wise IEEE arithmetic, nothing fused.
typedef double Lanes2 __attribute__((vector_size(16)));
static_assert(kStates == 16, "the expectation sums are kept in eight pairs of states");

// The j with xA[j] < x <= xA[j+1], held within 0 .. n-2, stepping from a
// nearby interval. On a strictly increasing grid this is the bisection's
// bracket for every x (a non-number gives 0).
inline int bracketFrom(const double* g, double x, int j) {
    // From one candidate to the next the bracket mostly moves by one interval
    // or not at all: take that step without a branch, then finish by stepping.
    j -= (j > 0) & !(g[j] < x);
    while (j > 0 && !(g[j] < x)) --j;
    while (j < kCashPoints - 2 && g[j + 1] < x) ++j;
    return j;
}

}  // namespace

SolverGrid makeSolverGrid(const Model& model) {
    SolverGrid grid;
    grid.cashAscending = true;
    for (int j = 0; j + 1 < kCashPoints; ++j) {
        grid.cashDrop[j] = model.xA[j] - model.xA[j + 1];
        if (!(model.xA[j] < model.xA[j + 1])) grid.cashAscending = false;
    }
    return grid;
}

void preparePeriod(const Model& model, int g, int t, int s, PeriodTables& out) {
    const Shocks& sh = model.shocks;
    out.g = g;
    out.t = t;
    out.s = s;
    out.income = model.incomeProfile(g, s, t + 1);
    for (int hNext = 0; hNext < kHealthStates; ++hNext) {
        const double sigma = model.hcLogSigma(g, hNext, t + 1, s);
        const double mean = model.hcLogMean(g, hNext, t + 1, s);
        for (int zNext = 0; zNext < kZetaNodes; ++zNext)
            for (int e = 0; e < kXiNodes; ++e)
                out.medical[hNext][zNext][e] = std::exp((sh.zetaNodes[zNext] + sh.xiNodes[e]) * sigma + mean);
    }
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
    for (int hNext = 0; hNext < kHealthStates; ++hNext)
        for (int zNext = 0; zNext < kZetaNodes; ++zNext) {
            const double* f = model.valueF.row(g, t + 1, s, hNext, zNext);
            out.nextValue[hNext][zNext] = f;
            for (int j = 0; j + 1 < kCashPoints; ++j) out.nextValueDrop[hNext][zNext][j] = f[j] - f[j + 1];
            const double eMin = model.par.eMin;
            const int b = kestrune::locate(model.xA.data(), eMin, kCashPoints);
            out.floorValue[hNext][zNext] =
                (eMin - model.xA[b + 1]) * out.nextValueDrop[hNext][zNext][b] / (model.xA[b] - model.xA[b + 1]) + f[b + 1];
        }
}

void solveCashPoint(const Model& model, const SolverGrid& grid, const PeriodTables& pt, int i,
                    CashPointResult& out) {
    const double* xA = model.xA.data();
    const double* consumA = model.consumA.data();
    const double eMin = model.par.eMin;
    const double* rorNodes = model.shocks.rorNodes.data();

    for (int hz = 0; hz < kStates; ++hz) {
        out.value[hz] = kNoChoiceValue;
        out.choice[hz] = 0;
    }
    int hint[kTerms];
    for (int n = 0; n < kTerms; ++n) hint[n] = i < kCashPoints - 1 ? i : kCashPoints - 2;
    alignas(64) double nextValue[kTerms];

    for (int j = 0; j < kConsumptionPoints; ++j) {
        if (consumA[j] > xA[i]) break;  // no larger consumption is affordable
        const double a = xA[i] - consumA[j];

        // Next period's value at each term's next cash on hand.
        for (int k = 0; k < kReturnNodes; ++k) {
            const double y = kestrune::afterTaxIncome(model.tax, a * rorNodes[k] + pt.income);
            const double resources = y + a;
            for (int hNext = 0; hNext < kHealthStates; ++hNext)
                for (int zNext = 0; zNext < kZetaNodes; ++zNext) {
                    const double* f = pt.nextValue[hNext][zNext];
                    const double* drop = pt.nextValueDrop[hNext][zNext];
                    const double* med = pt.medical[hNext][zNext];
                    const int base = termIndex(k, hNext, zNext, 0);
                    for (int e = 0; e < kXiNodes; ++e) {
                        const double w = resources - med[e];
                        if (!(w > eMin)) {  // the floor binds: the slice's value at eMin
                            nextValue[base + e] = pt.floorValue[hNext][zNext];
                            continue;
                        }
                        const double x = w;
                        const int b = grid.cashAscending ? bracketFrom(xA, x, hint[base + e])
                                                         : kestrune::locate(xA, x, kCashPoints);
                        hint[base + e] = b;
                        nextValue[base + e] = (x - xA[b + 1]) * drop[b] / grid.cashDrop[b] + f[b + 1];
                    }
                }
        }

        // The expectation of every state, each summed in term order; the
        // states are independent sums, kept two to a register.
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
        double sum[kStates];
        __builtin_memcpy(sum, lanes, sizeof sum);

        const double bequest = model.bequestTable(i, j);
        for (int hz = 0; hz < kStates; ++hz) {
            const int h = hz / kZetaNodes;
            const double value =
                pt.deathWeight[h] * bequest + model.utilityTable(h, j) + pt.survivalWeight[h] * sum[hz];
            if (value > out.value[hz]) {
                out.value[hz] = value;
                out.choice[hz] = j;
            }
        }
    }
}

void solvePolicies(Model& model, int first, int last, const kestrune::Progress& progress) {
    const SolverGrid grid = makeSolverGrid(model);
    std::vector<PeriodTables> tables(kIncomePoints);
    const int points = last - first;
    const int tasks = kIncomePoints * (points > 0 ? points : 0);

    for (int g = 0; g < kSexes; ++g) {
        std::fputs(g == 0 ? "Solving policy functions. Case of a single male \n "
                          : "Solving policy functions. Case of a single female \n ",
                   stdout);
        for (int t = kPeriods - 1; t >= 0; --t) {
            progress("kestrune20: solving %s, period %2d\n", g == 0 ? "men" : "women", t);
#if defined(KESTRUNE_PLAIN_FORMS)
            // The benchmark's plain form: every term of every candidate as written.
            plain::solvePeriod(model, g, t, first, last);
            continue;
#endif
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
                        model.bequestSF(g, t, s, h, z, i) = model.xA[i] - c;
                    }
            }
        }
    }
}

}  // namespace kestrune20
