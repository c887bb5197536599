// The continuous and endogenous-grid solvers against the closed form of
// textbook cake eating, the Euler-equation errors against a case worked by
// hand, and their results independent of the thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>

#include "base/errors.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/egm_solver.h"
#include "kestrune20/euler_errors.h"
#include "support.h"

namespace kestrune20 {
namespace {

using testing::Files;

constexpr double kBeta = 0.97, kReturn = 0.02;

// The solvers that choose consumption between grid points.
struct Solver {
    const char* name;
    ContinuousSolution (*solve)(Model& model, int lowest);
};
const Solver kSolvers[] = {{"continuous", solveContinuous}, {"egm", solveEgm}};

// Cake eating: no income, mortality, taxes, bequests or medical shocks
// (medical costs are exp(0) = 1 every period), no health shifter; the return
// is kReturn, or kReturn -+ spread with equal chances when spread > 0.
Files cakeFiles(double nu, double spread = 0) {
    Files f = testing::demoFiles();
    f.at("prefvec.fmt").data = {0, kBeta, nu, 0, 1};
    f.at("asstvec.fmt").data = {100, 0, 1e12, kReturn, spread / std::sqrt(2.0) / 0.7071067811};
    f.at("swchvec.fmt").data = {0, 0, 0, 0, 0, 0, 0, spread > 0 ? 1.0 : 0.0, 0, 0};
    return f;
}

// Consumption with N periods left: (x - H) / D, H the present value of the
// medical costs still to come, D the annuity factor of consumption growing at
// (beta R)^(1/nu).
double cakeConsumption(double x, int t, double nu) {
    const double R = 1 + kReturn, q = std::pow(kBeta * R, 1 / nu) / R;
    double H = 0, D = 0;
    for (int k = 1; k < kPeriods - t; ++k) H += std::pow(R, -k);
    for (int k = 0; k < kPeriods - t; ++k) D += std::pow(q, k);
    return (x - H) / D;
}

// The consumption rule at a few ages and wealth levels within 0.02 steps of
// the consumption grid and 0.2 percent of the closed form (the exact
// solver's grid search is off by whole steps here).
TEST(K20Continuous, CakeEatingFollowsTheClosedForm) {
    for (const Solver& solver : kSolvers) {
        for (double nu : {3.8, 2.0}) {
            auto m = testing::prepareModel(cakeFiles(nu));
            const int lowest = 26;
            solver.solve(*m, lowest);
            for (int t : {31, 29, lowest})
                for (int i : {60, 100, 140, 180, 220}) {
                    const double x = m->xA[i], want = cakeConsumption(x, t, nu);
                    int j = 0;
                    while (m->consumA[j + 1] <= want) ++j;
                    const double step = m->consumA[j + 1] - m->consumA[j];
                    for (int g = 0; g < kSexes; ++g)
                        for (int h = 0; h < kHealthStates; ++h) {
                            const double got = m->consumptionF(g, t, 2, h, 3, i);
                            EXPECT_LE(std::fabs(got - want), 0.02 * step)
                                << solver.name << " nu " << nu << " t " << t << " x " << x;
                            EXPECT_LE(std::fabs(got / want - 1), 0.002)
                                << solver.name << " nu " << nu << " t " << t << " x " << x;
                        }
                }
        }
    }
}

// Next period everything is consumed (c = x') and this period half of cash
// on hand: the Euler equation gives c' = (beta sum_k p_k R_k (R_k a - 1)^-nu)^(-1/nu)
// with savings a = x / 2 and medical costs of 1; with one return node
// c' = (beta R)^(-1/nu) (R a - 1).
TEST(K20Continuous, EulerErrorOfAKnownRule) {
    for (double spread : {0.0, 0.015}) {  // both returns positive: no capital losses
        const double nu = 2.0;
        auto m = testing::prepareModel(cakeFiles(nu, spread));
        const double R[2] = {1 + m->shocks.rorNodes[0], 1 + m->shocks.rorNodes[1]};
        ASSERT_NEAR(R[1] - R[0], 2 * spread, 1e-12);
        for (int i = 0; i < kCashPoints; ++i)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int z = 0; z < kZetaNodes; ++z) {
                        m->consumptionF(0, 32, s, h, z, i) = m->xA[i];
                        m->consumptionF(0, 31, s, h, z, i) = 0.5 * m->xA[i];
                    }
        for (int i : {80, 150, 230}) {
            const double a = 0.5 * m->xA[i];
            double marginal = 0;
            for (double r : R) marginal += 0.5 * kBeta * r * std::pow(r * a - 1, -nu);
            const double want = std::pow(marginal, -1 / nu);
            const double got = impliedConsumption(*m, 0, 31, 1, 1, 4, i);
            EXPECT_NEAR(got / want, 1, 1e-12) << "spread " << spread << " i " << i;
            if (spread == 0) {
                EXPECT_NEAR(got / (std::pow(kBeta * R[0], -1 / nu) * (R[0] * a - 1)), 1, 1e-12);
            }
        }
    }
}

TEST(K20Continuous, RefusesAModelWithoutAContinuousSolution) {
    for (auto change : {+[](Files& f) { f.at("prefvec.fmt").data[0] = -1; },     // no utility in bad health
                        +[](Files& f) { f.at("prefvec.fmt").data[2] = 0; },      // nu 0
                        +[](Files& f) { f.at("asstvec.fmt").data[0] = 0; }}) {  // floor 0 with nu > 1
        Files f = testing::demoFiles();
        change(f);
        auto m = testing::prepareModel(f);
        EXPECT_THROW(checkContinuousModel(*m), kestrune::InputError);
        EXPECT_THROW(EgmSolver solver(*m), kestrune::InputError);
    }
    EXPECT_NO_THROW(checkContinuousModel(*testing::prepareModel(testing::demoFiles())));
}

// The last periods of the demo inputs at 1 and 3 threads, bit for bit.
TEST(K20Continuous, ResultsDoNotDependOnTheThreadCount) {
    const Files f = testing::demoFiles();
    for (const Solver& solver : kSolvers) {
        auto one = testing::prepareModel(f), three = testing::prepareModel(f);
        const int saved = omp_get_max_threads();
        omp_set_num_threads(1);
        const ContinuousSolution a = solver.solve(*one, 29);
        omp_set_num_threads(3);
        const ContinuousSolution b = solver.solve(*three, 29);
        omp_set_num_threads(saved);
        EXPECT_EQ(0, std::memcmp(one->valueF.data(), three->valueF.data(), one->valueF.size() * sizeof(double)))
            << solver.name;
        EXPECT_EQ(0, std::memcmp(one->consumptionF.data(), three->consumptionF.data(),
                                 one->consumptionF.size() * sizeof(double)))
            << solver.name;
        EXPECT_TRUE(a.kind == b.kind) << solver.name;
    }
}

}  // namespace
}  // namespace kestrune20
