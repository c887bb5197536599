// The fast per-cash-point kernel against the plain form of the value of a
// choice, bit for bit, and the search rules of the solver.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "numerics/interp.h"
#include "driver/run_context.h"
#include "kestrune20/solver.h"
#include "support.h"

namespace kestrune20 {
namespace {

using testing::Files;
using testing::sameBits;

// The choice of every state (h, z) at cash point i of (g, t, s), by trying
// every affordable consumption point in order, each state's value of a choice
// written out term by term in the model's own order. The 256 next-period
// values of a choice do not depend on (h, z) and are formed once per choice.
struct ReferenceChoice {
    double value;
    int j;
};

std::vector<ReferenceChoice> referenceSolveCashPoint(const Model& m, int g, int t, int s, int i) {
    const Shocks& sh = m.shocks;
    std::vector<ReferenceChoice> best(kStates, ReferenceChoice{-1000000, 0});
    for (int j = 0; j < kConsumptionPoints; ++j) {
        if (m.consumA[j] > m.xA[i]) break;
        const double a = m.xA[i] - m.consumA[j];
        double next[kTerms];
        for (int k = 0; k < kReturnNodes; ++k)
            for (int hn = 0; hn < kHealthStates; ++hn)
                for (int zn = 0; zn < kZetaNodes; ++zn)
                    for (int e = 0; e < kXiNodes; ++e) {
                        const double y =
                            kestrune::afterTaxIncome(m.tax, a * sh.rorNodes[k] + m.incomeProfile(g, s, t + 1));
                        const double cost = std::exp((sh.zetaNodes[zn] + sh.xiNodes[e]) * m.hcLogSigma(g, hn, t + 1, s) +
                                                     m.hcLogMean(g, hn, t + 1, s));
                        const double w = (y + a) - cost;
                        const double x = w > m.par.eMin ? w : m.par.eMin;
                        next[termIndex(k, hn, zn, e)] =
                            kestrune::interpLinear(m.valueF.row(g, t + 1, s, hn, zn), m.xA.data(), x, kCashPoints);
                    }
        for (int h = 0; h < kHealthStates; ++h)
            for (int z = 0; z < kZetaNodes; ++z) {
                double sum = 0;
                for (int k = 0; k < kReturnNodes; ++k)
                    for (int hn = 0; hn < kHealthStates; ++hn)
                        for (int zn = 0; zn < kZetaNodes; ++zn)
                            for (int e = 0; e < kXiNodes; ++e) {
                                const double p = m.healthTransition(g, t, s, h, hn) * sh.zetaTrans[z * kZetaNodes + zn] *
                                                 sh.rorTrans[k] * sh.xiTrans[e];
                                sum = next[termIndex(k, hn, zn, e)] * p + sum;
                            }
                const double S = m.survivalProfile(g, t, h, s);
                const double v =
                    (1 - S) * m.par.beta * m.bequestTable(i, j) + m.utilityTable(h, j) + m.par.beta * S * sum;
                ReferenceChoice& b = best[stateIndex(h, z)];
                if (v > b.value) b = {v, j};
            }
    }
    return best;
}

int affordable(const Model& m, int i) {
    int n = 0;
    while (n < kConsumptionPoints && m.consumA[n] <= m.xA[i]) ++n;
    return n;
}

// Solves every cash point of (g, t, s) with the kernel into the model's tables.
void solveSlice(Model& m, int g, int t, int s) {
    const SolverGrid grid = makeSolverGrid(m);
    PeriodTables pt;
    preparePeriod(m, g, t, s, pt);
    for (int i = 0; i < kCashPoints; ++i) {
        CashPointResult r;
        solveCashPoint(m, grid, pt, i, r);
        for (int h = 0; h < kHealthStates; ++h)
            for (int z = 0; z < kZetaNodes; ++z) {
                m.valueF(g, t, s, h, z, i) = r.value[stateIndex(h, z)];
                m.consumptionF(g, t, s, h, z, i) = m.consumA[r.choice[stateIndex(h, z)]];
            }
    }
}

// Candidates the kernel evaluated at the cash points it compared, against
// those affordable: how many points were searched in full, how many with
// candidates skipped.
struct SearchCounts {
    int full = 0, skipped = 0;
};

// The kernel's choice of all 16 states at cash point i of (g, t, s) against
// the plain form, bit for bit.
void expectKernelMatches(const Model& m, int g, int t, int s, int i, SearchCounts& counts) {
    const SolverGrid grid = makeSolverGrid(m);
    PeriodTables pt;
    preparePeriod(m, g, t, s, pt);
    CashPointResult r;
    solveCashPoint(m, grid, pt, i, r);
    const std::vector<ReferenceChoice> ref = referenceSolveCashPoint(m, g, t, s, i);
    for (int hz = 0; hz < kStates; ++hz) {
        ASSERT_TRUE(sameBits(r.value[hz], ref[hz].value))
            << "t " << t << " i " << i << " state " << hz << ": " << r.value[hz] << " vs " << ref[hz].value;
        ASSERT_EQ(r.choice[hz], ref[hz].j) << "t " << t << " i " << i << " state " << hz;
    }
    const int n = affordable(m, i);
    if (n > 20) ++(r.evaluated < n ? counts.skipped : counts.full);
}

// Whether the kernel may skip candidates: everywhere, nowhere (its bounds do
// not hold and every candidate is evaluated), or at some cash points only.
enum class Search { kSkips, kFull, kMixed };

struct KernelCase {
    const char* name;
    std::function<void(Files&)> change;
    Search search;
    // Applied to the model after period 32 is solved, before period 31.
    std::function<void(Model&)> changeSolved = [](Model&) {};
};

// Test listings show a case by its name, not its bytes.
void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

class K20KernelMatchesReference : public ::testing::TestWithParam<KernelCase> {};

// Periods 32 and 31 of one (sex, income point) solved by the kernel; every
// state of every cash point of period 31 (every third cash point but with the
// demo inputs) and of a spread of cash points of period 30 (the floor, the
// grid's breaks, the top) compared with the plain form. Whether candidates
// were skipped is counted in period 31.
TEST_P(K20KernelMatchesReference, OnManyStates) {
    Files f = testing::demoFiles();
    GetParam().change(f);
    auto model = testing::prepareModel(f);
    Model& m = *model;
    const int g = 1, s = 3;
    solveSlice(m, g, 32, s);
    GetParam().changeSolved(m);
    SearchCounts counts, later;
    const int step = std::string(GetParam().name) == "demo" ? 1 : 3;
    for (int i = 0; i < kCashPoints; i += step) expectKernelMatches(m, g, 31, s, i, counts);
    solveSlice(m, g, 31, s);
    for (int i : {1, 2, 60, 109, 110, 111, 150, 209, 210, 233, 234}) expectKernelMatches(m, g, 30, s, i, later);
    if (::testing::Test::HasFatalFailure()) return;
    switch (GetParam().search) {
        case Search::kSkips:
            EXPECT_GT(counts.skipped, 10 * counts.full) << counts.full << " cash points searched in full";
            break;
        case Search::kFull:
            EXPECT_EQ(counts.skipped, 0);
            break;
        case Search::kMixed:
            EXPECT_GT(counts.skipped, 0);
            EXPECT_GT(counts.full, 0);
            break;
    }
}

// Raises the next-period values of health 0 over cash points 60 .. 79 by a
// fifth of the slice's range, so that they fall again at point 80.
void humpedSlices(Model& m) {
    for (int z = 0; z < kZetaNodes; ++z) {
        double* f = m.valueF.row(1, 32, 3, 0, z);
        const double rise = (f[kCashPoints - 1] - f[0]) / 5;
        for (int i = 60; i < 80; ++i) f[i] += rise;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ParameterSets, K20KernelMatchesReference,
    ::testing::Values(
        KernelCase{"demo", [](Files&) {}, Search::kSkips},
        // Large return risk: one return node is far below zero, so savings shrink.
        KernelCase{"riskyReturns", [](Files& f) { f.at("asstvec.fmt").data[4] = 0.4; }, Search::kSkips},
        // Returns and both medical shocks off, no tax: many equal terms.
        KernelCase{"shocksOff",
                   [](Files& f) {
                       testing::setSwitch(f, 4, 0);
                       testing::setSwitch(f, 5, 0);
                       testing::setSwitch(f, 6, 0);
                       testing::setSwitch(f, 7, 0);
                   },
                   Search::kSkips},
        // High income: next cash on hand above the grid's top, extrapolated.
        KernelCase{"aboveTheGrid",
                   [](Files& f) {
                       for (double& v : f.at("yprof.fmt").data) v = 14.3;
                   },
                   Search::kSkips},
        // Log utility and a floor of 0 (zero consumption is worth minus infinity).
        KernelCase{"logUtilityZeroFloor",
                   [](Files& f) {
                       f.at("prefvec.fmt").data[2] = 1;
                       f.at("asstvec.fmt").data[0] = 0;
                   },
                   Search::kSkips},
        // A floor above the first break: the cash grid is not increasing.
        KernelCase{"unorderedGrid", [](Files& f) { f.at("asstvec.fmt").data[0] = 250000; }, Search::kFull},
        // A negative bequest weight: the bequest utility rises with consumption.
        KernelCase{"bequestAversion", [](Files& f) { f.at("prefvec.fmt").data[3] = -100; }, Search::kFull},
        // A return of -200% on both nodes: where the taxed part of income
        // falls faster than savings rise, resources fall with savings and
        // those cash points are searched in full.
        KernelCase{"returnBelowMinusOne",
                   [](Files& f) {
                       f.at("asstvec.fmt").data[3] = -2;
                       testing::setSwitch(f, 7, 0);
                   },
                   Search::kMixed},
        // Next-period values that dip: the bounds allow for the dip.
        KernelCase{"dippingNextValues", [](Files&) {}, Search::kSkips, humpedSlices},
        // Next-period values that fall at the top of the grid: extrapolated
        // beyond it they fall without bound, and every candidate is evaluated.
        KernelCase{"fallingAtTheTop", [](Files&) {}, Search::kFull,
                   [](Model& m) { m.valueF(1, 32, 3, 1, 6, kCashPoints - 1) = m.valueF(1, 32, 3, 1, 6, 0); }}),
    [](const ::testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

// Deep periods of the demo inputs, where the continuation dominates: one
// (sex, income point) solved by the kernel from period 32 down to 0, random
// cash points of a few periods compared with the plain form on the way.
TEST(K20Solver, KernelMatchesReferenceInEarlyPeriods) {
    Files f = testing::demoFiles();
    auto model = testing::prepareModel(f);
    Model& m = *model;
    const int g = 0, s = 1;
    std::mt19937 draw(20261221);
    std::uniform_int_distribution<int> point(0, kCashPoints - 1);
    SearchCounts counts;
    for (int t = kPeriods - 1; t >= 0; --t) {
        if (t == 24 || t == 12 || t == 0)
            for (int n = 0; n < 12; ++n) expectKernelMatches(m, g, t, s, point(draw), counts);
        if (::testing::Test::HasFatalFailure()) return;
        solveSlice(m, g, t, s);
    }
}

TEST(K20Solver, SearchRules) {
    Files f = testing::demoFiles();
    f.at("prefvec.fmt").data[3] = 0;  // no bequest motive
    auto model = testing::prepareModel(f);
    Model& m = *model;
    solveSlice(m, 0, 32, 2);
    for (int h = 0; h < kHealthStates; ++h)
        for (int z = 0; z < kZetaNodes; ++z) {
            // At the floor only consumption eMin is possible.
            EXPECT_EQ(m.consumptionF(0, 32, 2, h, z, 0), m.par.eMin);
            // In the last period without a bequest motive all cash is consumed,
            // up to the largest consumption point not above it.
            for (int i = 0; i < kCashPoints; ++i) {
                int largest = 0;
                while (largest + 1 < kConsumptionPoints && m.consumA[largest + 1] <= m.xA[i]) ++largest;
                ASSERT_EQ(m.consumptionF(0, 32, 2, h, z, i), m.consumA[largest]) << "i " << i;
            }
        }
}

TEST(K20Solver, TiesGoToTheSmallerConsumption) {
    // With zero utility weight (delta = -1 in health 1) and no bequest motive,
    // every choice in the last period is worth exactly 0: consumption eMin wins.
    Files f = testing::demoFiles();
    f.at("prefvec.fmt").data[0] = -1;
    f.at("prefvec.fmt").data[3] = 0;
    auto model = testing::prepareModel(f);
    Model& m = *model;
    solveSlice(m, 0, 32, 0);
    for (int i : {5, 100, 234}) {
        EXPECT_EQ(m.consumptionF(0, 32, 0, 1, 4, i), m.consumA[0]);
        EXPECT_NE(m.consumptionF(0, 32, 0, 0, 4, i), m.consumA[0]);
    }
    // Utility that stops rising at consumption point 21: every larger point
    // ties with it, and it wins although larger points are tried first.
    for (int h = 0; h < kHealthStates; ++h)
        for (int j = 0; j < kConsumptionPoints; ++j) m.utilityTable(h, j) = std::min(j, 21);
    solveSlice(m, 0, 32, 1);
    for (int i = 0; i < kCashPoints; ++i)
        if (affordable(m, i) > 21) {
            ASSERT_EQ(m.consumptionF(0, 32, 1, 0, 2, i), m.consumA[21]) << "i " << i;
        }
}

TEST(K20Solver, ValueRisesWithCashOnHand) {
    Files f = testing::demoFiles();
    auto model = testing::prepareModel(f);
    Model& m = *model;
    for (int t : {32, 31}) solveSlice(m, 0, t, 1);
    for (int t : {32, 31})
        for (int h = 0; h < kHealthStates; ++h)
            for (int z = 0; z < kZetaNodes; ++z)
                for (int i = 0; i + 1 < kCashPoints; ++i) {
                    const double lo = m.valueF(0, t, 1, h, z, i), hi = m.valueF(0, t, 1, h, z, i + 1);
                    ASSERT_GE(hi, lo - 1e-12 * std::fabs(lo)) << "t " << t << " h " << h << " z " << z << " i " << i;
                    ASSERT_LE(m.consumptionF(0, t, 1, h, z, i), m.xA[i]);
                }
}

// The same partial solve on 1 and on 4 threads gives the same bits.
TEST(K20Solver, ResultsDoNotDependOnTheThreadCount) {
    Files f = testing::demoFiles();
    auto one = testing::prepareModel(f);
    auto four = testing::prepareModel(f);
    auto solve = [](Model& m, int threads) {
        const kestrune::ScopedThreads scope(threads);
        SolverWork work(m);
        for (int g = 0; g < kSexes; ++g)
            for (int t = kPeriods - 1; t >= 0; --t) solvePeriod(m, work, g, t, 0, 40);
    };
    solve(*one, 1);
    solve(*four, 4);
    EXPECT_EQ(std::memcmp(one->valueF.data(), four->valueF.data(), one->valueF.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(one->consumptionF.data(), four->consumptionF.data(),
                          one->consumptionF.size() * sizeof(double)),
              0);
}

}  // namespace
}  // namespace kestrune20
