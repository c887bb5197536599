// The endogenous-grid solver: the textbook cake-eating case against its
// closed form; on the demo inputs (floor, taxes, bequests, shocks) no state
// worse off than the grid search from the same next-age values (the grid's
// points are among its choices, so a local maximum picked where the floor
// makes the problem non-concave shows as a loss), the floor as the exact
// solver has it, and results independent of the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "numerics/interp.h"
#include "kestrune45/egm_solver.h"
#include "demo_and_cake_suite.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

class EgmTest : public k45test::DemoAndCakeSuite {};

std::vector<double> ageTables(const Model& m, int g, int t) {
    std::vector<double> out;
    const std::size_t begin = RuleTable::offset({g, t, 0, 0, 0, 0, 0}), end = RuleTable::offset({g, t + 1, 0, 0, 0, 0, 0});
    for (const auto* table : {&m.valueF, &m.consumptionF, &m.medicalF, &m.outofpocketmedF, &m.savingsF})
        out.insert(out.end(), table->begin() + begin, table->begin() + end);
    return out;
}

}  // namespace

// Savings within 0.02 grid steps of c_t = x_t / D_t (D_32 = 1,
// D_t = 1 + (beta R)^(1/nu) D_(t+1) / R), consumption within 0.2 percent.
TEST_F(EgmTest, CakeEatingFollowsTheClosedForm) {
    auto m = model(*cake_);
    const auto scratch = std::make_unique<EgmScratch>();
    const double R = 1 + m->par.mu_r;
    double D = 1;
    for (int t = kLastAge; t >= 27; --t) {
        solveAgeEgm(*m, 0, t, 0, kAssetPoints, *scratch);
        if (t < kLastAge) D = 1 + std::pow(m->par.beta * R, 1 / m->par.nu) * D / R;
        if (t != 31 && t != 30 && t != 27) continue;
        for (int ia : {12, 60, 120, 190})
            for (int s : {0, 3})
                for (int ix : {0, 5}) {
                    const double x = cashOnHand(*m, 0, t, s, ia);
                    const double c = x / D, a = x - c;
                    const int j = kestrune::locate(m->aA, a, kAssetPoints);
                    const std::size_t at = RuleTable::offset({0, t, s, 0, 2, ia, ix});
                    EXPECT_LE(std::fabs(m->savingsF[at] - a) / (m->aA[j + 1] - m->aA[j]), 0.02)
                        << "t" << t << " ia" << ia << ": " << m->savingsF[at] << " vs " << a;
                    EXPECT_LE(std::fabs(m->consumptionF[at] / c - 1), 0.002) << "t" << t << " ia" << ia;
                }
    }
}

TEST_F(EgmTest, NoWorseThanTheGridFloorAsExactAndThreadIndependent) {
    auto m = model(*demo_);
    const auto egm = std::make_unique<EgmScratch>();
    AgeScratch exact;
    const int g = 1;
    solveAgeEgm(*m, g, kLastAge, 0, kAssetPoints, *egm);
    solveAgeEgm(*m, g, kLastAge - 1, 0, kAssetPoints, *egm);
    for (int t : {kLastAge - 1, kLastAge - 2}) {
        solveAge(*m, g, t, 0, kAssetPoints, exact);
        const std::vector<double> grid = ageTables(*m, g, t);
        const int saved = omp_get_max_threads();
        std::vector<double> first;
        for (int threads : {1, 2, 8}) {
            omp_set_num_threads(threads);
            solveAgeEgm(*m, g, t, 0, kAssetPoints, *egm);
            const std::vector<double> got = ageTables(*m, g, t);
            if (first.empty())
                first = got;
            else
                EXPECT_EQ(std::memcmp(first.data(), got.data(), got.size() * sizeof(double)), 0)
                    << "t" << t << " threads " << threads;
        }
        omp_set_num_threads(saved);

        const std::size_t n = grid.size() / 5;  // value, consumption, medical, out-of-pocket, savings
        int floorStates = 0, better = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double vGrid = grid[i], vEgm = first[i];
            // The grid's values carry getConsumption's tolerance (1e-8 of spending).
            ASSERT_GE(vEgm, vGrid - 4e-8 * std::fabs(vGrid))
                << "t" << t << " state " << i << " a " << first[4 * n + i] << " vs " << grid[4 * n + i];
            better += vEgm > vGrid;
        }
        for (int s = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz = 0; iz < kZetaNodes; ++iz)
                    for (int ix = 0; ix < kXiNodes; ++ix)
                        for (int ia = 0; ia < kAssetPoints; ++ia) {
                            const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                            if (cashOnHand(*m, g, t, s, ia) >= egm->continuous.age.floorSpending(s, h, iz, ix)) break;
                            ++floorStates;
                            const std::size_t i = at - RuleTable::offset({g, t, 0, 0, 0, 0, 0});
                            for (int k = 0; k < 5; ++k)
                                ASSERT_EQ(std::memcmp(&first[k * n + i], &grid[k * n + i], sizeof(double)), 0)
                                    << "floor state " << i << " table " << k;
                        }
        EXPECT_GT(floorStates, 100) << "t" << t;
        EXPECT_GT(better, static_cast<int>(n / 2)) << "t" << t;  // off the grid almost everywhere
    }
}
