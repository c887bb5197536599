// The continuous solver: the textbook cake-eating case against its closed
// form, the Euler-error measure on rules with a known answer, no state worse
// off than on the grid, the floor as the exact solver has it, and results
// independent of the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <memory>

#include "numerics/interp.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/euler_errors.h"
#include "demo_and_cake_suite.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

class ContinuousTest : public k45test::DemoAndCakeSuite {
protected:
    // Cake eating: c_t = x_t / D_t, D_32 = 1, D_t = 1 + (beta R)^(1/nu) D_(t+1) / R.
    static double cakeDivisor(const Parameters& par, int t) {
        const double R = 1 + par.mu_r;
        double D = 1;
        for (int u = kLastAge - 1; u >= t; --u) D = 1 + std::pow(par.beta * R, 1 / par.nu) * D / R;
        return D;
    }
};

std::vector<double> ageTables(const Model& m, int g, int t) {
    std::vector<double> out;
    const std::size_t begin = RuleTable::offset({g, t, 0, 0, 0, 0, 0}), end = RuleTable::offset({g, t + 1, 0, 0, 0, 0, 0});
    for (const auto* table : {&m.valueF, &m.consumptionF, &m.medicalF, &m.outofpocketmedF, &m.savingsF})
        out.insert(out.end(), table->begin() + begin, table->begin() + end);
    return out;
}

}  // namespace

// Savings within 0.02 grid steps of the closed form, consumption within
// 0.2 percent, at several ages and wealth levels (the exact solver is off by
// up to about one grid step here).
TEST_F(ContinuousTest, CakeEatingFollowsTheClosedForm) {
    auto m = model(*cake_);
    ContinuousScratch scratch;
    for (int t = kLastAge; t >= 27; --t) solveAgeContinuous(*m, 0, t, 0, kAssetPoints, scratch);
    for (int t : {31, 30, 27})
        for (int ia : {12, 60, 120, 190})
            for (int s : {0, 3})
                for (int ix : {0, 5}) {
                    const double x = cashOnHand(*m, 0, t, s, ia);
                    const double c = x / cakeDivisor(m->par, t), a = x - c;
                    const int j = kestrune::locate(m->aA, a, kAssetPoints);
                    const std::size_t at = RuleTable::offset({0, t, s, 0, 2, ia, ix});
                    EXPECT_LE(std::fabs(m->savingsF[at] - a) / (m->aA[j + 1] - m->aA[j]), 0.02)
                        << "t" << t << " ia" << ia << ": " << m->savingsF[at] << " vs " << a;
                    EXPECT_LE(std::fabs(m->consumptionF[at] / c - 1), 0.002) << "t" << t << " ia" << ia;
                }
}

// Rules that satisfy the Euler equation exactly give errors at rounding
// level; consumption raised by 0.1 percent gives log10(0.001 / 1.001).
TEST_F(ContinuousTest, EulerErrorsOfRulesWithAKnownAnswer) {
    auto m = model(*cake_);
    const double D = cakeDivisor(m->par, 31);
    auto fill = [&](double raise) {
        for (int s = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz = 0; iz < kZetaNodes; ++iz)
                    for (int ia = 0; ia < kAssetPoints; ++ia)
                        for (int ix = 0; ix < kXiNodes; ++ix) {
                            const double x = cashOnHand(*m, 0, 31, s, ia);
                            const std::size_t now = RuleTable::offset({0, 31, s, h, iz, ia, ix});
                            m->consumptionF[now] = x / D * raise;
                            m->savingsF[now] = x - x / D;
                            const std::size_t last = RuleTable::offset({0, kLastAge, s, h, iz, ia, ix});
                            m->consumptionF[last] = std::max(cashOnHand(*m, 0, kLastAge, s, ia), m->par.eMin);
                            m->savingsF[last] = 0;
                        }
    };
    fill(1);
    std::vector<kestrune::EulerErrorSummary> e = eulerErrors(*m);
    ASSERT_GT(e[31].points, 100000);
    EXPECT_LT(e[31].maxLog10, -6.5);
    EXPECT_EQ(e[kLastAge].points, 0);  // nothing saved at the last age: no interior point
    EXPECT_EQ(e[20].points, 0);        // an age without rules (consumption 0)

    fill(1.001);
    e = eulerErrors(*m);
    EXPECT_NEAR(e[31].meanLog10(), std::log10(0.001 / 1.001), 1e-3);
    EXPECT_NEAR(e[31].maxLog10, std::log10(0.001 / 1.001), 1e-3);
}

// On the demo inputs (floor, taxes, bequests, shocks): the continuum holds
// every grid point, so no state's value may fall below the grid search's
// (beyond the split's tolerance)
// from the same next-age values; states on the floor get the exact rule bit
// for bit; and the thread count changes nothing.
TEST_F(ContinuousTest, NoWorseThanTheGridFloorAsExactAndThreadIndependent) {
    auto m = model(*demo_);
    ContinuousScratch cont;
    AgeScratch exact;
    const int g = 1;
    solveAgeContinuous(*m, g, kLastAge, 0, kAssetPoints, cont);
    solveAgeContinuous(*m, g, kLastAge - 1, 0, kAssetPoints, cont);
    for (int t : {kLastAge - 1, kLastAge - 2}) {
        solveAge(*m, g, t, 0, kAssetPoints, exact);
        const std::vector<double> grid = ageTables(*m, g, t);
        const int saved = omp_get_max_threads();
        std::vector<double> first;
        for (int threads : {1, 3}) {
            omp_set_num_threads(threads);
            solveAgeContinuous(*m, g, t, 0, kAssetPoints, cont);
            const std::vector<double> got = ageTables(*m, g, t);
            if (first.empty())
                first = got;
            else
                EXPECT_EQ(std::memcmp(first.data(), got.data(), got.size() * sizeof(double)), 0) << "t" << t;
        }
        omp_set_num_threads(saved);

        const std::size_t n = grid.size() / 5;  // value, consumption, medical, out-of-pocket, savings
        int floorStates = 0, better = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double vGrid = grid[i], vCont = first[i];
            // Both values carry getConsumption's tolerance (1e-8 of spending).
            ASSERT_GE(vCont, vGrid - 4e-8 * std::fabs(vGrid)) << "t" << t << " state " << i << std::setprecision(17) << " " << vCont << " " << vGrid << " a " << first[4 * n + i] << " vs " << grid[4 * n + i];
            better += vCont > vGrid;
        }
        for (int s = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz = 0; iz < kZetaNodes; ++iz)
                    for (int ix = 0; ix < kXiNodes; ++ix) {
                        StateInputs in = taskInputs(*m, g, t, s, h, iz, ix, cont.age);
                        for (int ia = 0; ia < kAssetPoints; ++ia) {
                            in.cash = cashOnHand(*m, g, t, s, ia);
                            if (in.cash >= in.floorSpending) break;
                            ++floorStates;
                            const std::size_t i = RuleTable::offset({g, t, s, h, iz, ia, ix}) - RuleTable::offset({g, t, 0, 0, 0, 0, 0});
                            for (int k = 0; k < 5; ++k)
                                ASSERT_EQ(std::memcmp(&first[k * n + i], &grid[k * n + i], sizeof(double)), 0)
                                    << "floor state " << i << " table " << k;
                        }
                    }
        EXPECT_GT(floorStates, 100) << "t" << t;
        EXPECT_GT(better, static_cast<int>(n / 2)) << "t" << t;  // off the grid almost everywhere
    }
}
