// The fast per-cash-point kernel against the plain form of the value of a
// choice, bit for bit, and the search rules of the solver.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/interp.h"
#include "kestrune20/solver.h"
#include "support.h"

namespace kestrune20 {
namespace {

using testing::Files;
using testing::sameBits;

// The value of consuming consumA[j] with cash on hand xA[i] in state
// (g, t, s, h, z), written out term by term in the model's own order.
double referenceValueOfChoice(const Model& m, int g, int t, int s, int h, int z, int i, int j) {
    const Shocks& sh = m.shocks;
    const double a = m.xA[i] - m.consumA[j];
    double sum = 0;
    for (int k = 0; k < kReturnNodes; ++k)
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn)
                for (int e = 0; e < kXiNodes; ++e) {
                    const double y = kestrune::afterTaxIncome(m.tax, a * sh.rorNodes[k] + m.incomeProfile(g, s, t + 1));
                    const double cost = std::exp((sh.zetaNodes[zn] + sh.xiNodes[e]) * m.hcLogSigma(g, hn, t + 1, s) +
                                                 m.hcLogMean(g, hn, t + 1, s));
                    const double w = (y + a) - cost;
                    const double next = w > m.par.eMin ? w : m.par.eMin;
                    const double p = m.healthTransition(g, t, s, h, hn) * sh.zetaTrans[z * kZetaNodes + zn] *
                                     sh.rorTrans[k] * sh.xiTrans[e];
                    const double v = kestrune::interpLinear(m.valueF.row(g, t + 1, s, hn, zn), m.xA.data(), next,
                                                            kCashPoints);
                    sum = v * p + sum;
                }
    const double S = m.survivalProfile(g, t, h, s);
    return (1 - S) * m.par.beta * m.bequestTable(i, j) + m.utilityTable(h, j) + m.par.beta * S * sum;
}

struct ReferenceChoice {
    double value;
    int j;
};

ReferenceChoice referenceSolveState(const Model& m, int g, int t, int s, int h, int z, int i) {
    ReferenceChoice best{-1000000, 0};
    for (int j = 0; j < kConsumptionPoints; ++j) {
        if (m.consumA[j] > m.xA[i]) break;
        const double v = referenceValueOfChoice(m, g, t, s, h, z, i, j);
        if (v > best.value) best = {v, j};
    }
    return best;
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

struct KernelCase {
    const char* name;
    std::function<void(Files&)> change;
};

class K20KernelMatchesReference : public ::testing::TestWithParam<KernelCase> {};

// Periods 32 and 31 solved by the kernel; then the kernel's states of periods
// 31 and 30 are compared with the plain form, on a spread of cash points
// covering the floor, the grid's breaks and the top.
TEST_P(K20KernelMatchesReference, OnManyStates) {
    Files f = testing::demoFiles();
    GetParam().change(f);
    auto model = testing::prepareModel(f);
    Model& m = *model;
    const int g = 1, s = 3;
    solveSlice(m, g, 32, s);
    solveSlice(m, g, 31, s);
    const SolverGrid grid = makeSolverGrid(m);
    const int points[] = {0, 1, 2, 17, 60, 108, 109, 110, 111, 150, 208, 209, 210, 233, 234};
    int compared = 0;
    for (int t : {31, 30}) {
        PeriodTables pt;
        preparePeriod(m, g, t, s, pt);
        for (int i : points) {
            CashPointResult r;
            solveCashPoint(m, grid, pt, i, r);
            for (int h = 0; h < kHealthStates; ++h)
                for (int z : {0, 3, 7}) {
                    const ReferenceChoice ref = referenceSolveState(m, g, t, s, h, z, i);
                    const int hz = stateIndex(h, z);
                    ASSERT_TRUE(sameBits(r.value[hz], ref.value))
                        << "t " << t << " i " << i << " h " << h << " z " << z << ": " << r.value[hz] << " vs "
                        << ref.value;
                    ASSERT_EQ(r.choice[hz], ref.j) << "t " << t << " i " << i << " h " << h << " z " << z;
                    ++compared;
                }
        }
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ParameterSets, K20KernelMatchesReference,
    ::testing::Values(
        KernelCase{"demo", [](Files&) {}},
        // Large return risk: one return node is far below zero, so savings shrink.
        KernelCase{"riskyReturns", [](Files& f) { f.at("asstvec.fmt").data[4] = 0.4; }},
        // Returns and both medical shocks off, no tax: many equal terms.
        KernelCase{"shocksOff",
                   [](Files& f) {
                       testing::setSwitch(f, 4, 0);
                       testing::setSwitch(f, 5, 0);
                       testing::setSwitch(f, 6, 0);
                       testing::setSwitch(f, 7, 0);
                   }},
        // High income: next cash on hand above the grid's top, extrapolated.
        KernelCase{"aboveTheGrid",
                   [](Files& f) {
                       for (double& v : f.at("yprof.fmt").data) v = 14.3;
                   }},
        // Log utility and a floor of 0 (zero consumption is worth minus infinity).
        KernelCase{"logUtilityZeroFloor",
                   [](Files& f) {
                       f.at("prefvec.fmt").data[2] = 1;
                       f.at("asstvec.fmt").data[0] = 0;
                   }},
        // A floor above the first break: the cash grid is not increasing.
        KernelCase{"unorderedGrid", [](Files& f) { f.at("asstvec.fmt").data[0] = 250000; }}),
    [](const ::testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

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
    const kestrune::Progress quiet(false);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    solvePolicies(*one, 0, 40, quiet);
    omp_set_num_threads(4);
    solvePolicies(*four, 0, 40, quiet);
    omp_set_num_threads(threads);
    EXPECT_EQ(std::memcmp(one->valueF.data(), four->valueF.data(), one->valueF.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(one->consumptionF.data(), four->consumptionF.data(),
                          one->consumptionF.size() * sizeof(double)),
              0);
    EXPECT_EQ(std::memcmp(one->bequestSF.data(), four->bequestSF.data(), one->bequestSF.size() * sizeof(double)), 0);
    EXPECT_EQ(one->bequestSF(1, 3, 2, 1, 5, 30), one->xA[30] - one->consumptionF(1, 3, 2, 1, 5, 30));
}

}  // namespace
}  // namespace kestrune20
