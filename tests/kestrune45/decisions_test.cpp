// What the simulation and the solver decide, on hand-made tables whose
// answers are worked out by hand: the savings cap, the floor's split between
// own cash and Medicaid, the rows the shock draws come from, the weights of
// the two income points, the status rules, and the lowest asset point on ties.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "numerics/interp.h"
#include "numerics/tax_bequest.h"
#include "kestrune45/preferences.h"
#include "kestrune45/profiles.h"
#include "kestrune45/shocks.h"
#include "kestrune45/simulation.h"
#include "kestrune45/solver.h"
#include "support.h"

using namespace kestrune45;

namespace {

constexpr int kPeople = 5, kPeriods = 3;
constexpr double kFloor = 20000;  // switchFloor 0: the floor spending is eMin itself

// No tax, no interest, need (s + 1)^2 at income point s, q = 1 and nu = omega
// (consumption is spending / (1 + k)); income 10,000 (s + 1); assets 1,000 per
// grid point. Savings rule: men 100 s + 10 ia, women 10 million (the cap binds).
// Zeta: row r of the transition sends a draw up to 0.5 to the smaller of
// (r + 1) % 8 and (r + 4) % 8 and a larger draw to the other one.
std::unique_ptr<Model> handModel() {
    auto m = std::make_unique<Model>();
    Parameters& p = m->par;
    p.nu = p.omega = 2;
    p.nuOverOmega = 1;
    p.eMin = kFloor;
    p.switchFloor = 0;
    p.switchCMin = 1.5;
    p.switchMor = 1;
    p.mu_r = 0;
    p.ageMin = 70;
    p.numSim = kPeople;
    p.numSimPeriods = kPeriods;
    for (double& r : m->tax.rates) r = 0;
    kestrune::taxBracketBases(m->tax.thresholds, m->tax.rates, m->tax.bases);
    for (int ia = 0; ia < kAssetPoints; ++ia) m->aA[ia] = 1000.0 * ia;
    for (int s = 0; s < kIncomePoints; ++s) m->incomeA[s] = 0.25 * s;
    for (int g = 0; g < kSexes; ++g)
        for (int s = 0; s < kIncomePoints; ++s)
            for (int t = 0; t < kAges; ++t) m->incomeProfile(g, s, t) = 10000.0 * (s + 1);
    for (double& q : m->qM) q = 1;
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int iz = 0; iz < kZetaNodes; ++iz)
                        for (int ix = 0; ix < kXiNodes; ++ix) m->muM(g, t, s, h, iz, ix) = (s + 1.0) * (s + 1);
    m->allocateRules();
    k45test::fillRule(m->savingsF,
                      [](int g, int, int s, int, int, int ia, int) { return g == 0 ? 100.0 * s + 10.0 * ia : 1e7; });
    for (int j = 0; j <= kZetaNodes; ++j) m->zetaStatCdf[j] = m->xiCdf[j] = j / 8.0;
    for (int r = 0; r < kZetaNodes; ++r) {
        const int a = std::min((r + 1) % 8, (r + 4) % 8), b = std::max((r + 1) % 8, (r + 4) % 8);
        for (int j = 0; j <= kZetaNodes; ++j) m->zetaCdf[r * (kZetaNodes + 1) + j] = j <= a ? 0 : (j <= b ? 0.5 : 1);
    }
    for (int i = 0; i < kZetaNodes; ++i) {
        m->zetaNodes[i] = 0.1 * i;
        m->xiNodes[i] = -0.01 * i;
    }
    return m;
}

struct Sample {
    std::vector<double> zeta = std::vector<double>(kPeople, 0.3), pi, age = std::vector<double>(kPeople, 75), assets;
    std::vector<double> healthMen = std::vector<double>((kPeriods + 1) * kPeople, 0);
    std::vector<double> healthWomen = healthMen, status = healthMen, xi = healthMen, eps = healthMen;
    double& at(std::vector<double>& v, int t, int i) { return v[static_cast<std::size_t>(t) * kPeople + i]; }
    SimulationInputs view() {
        auto rows = [&](std::vector<double>& v) { return kestrune::rowPointers(v.data(), kPeriods + 1, kPeople); };
        return {zeta.data(), pi.data(), age.data(), assets.data(), rows(healthMen), rows(healthWomen),
                rows(status), rows(xi), rows(eps)};
    }
};

}  // namespace

TEST(SimulationByHand, IncomeWeightsCapFloorDrawsAndStatuses) {
    auto model = handModel();
    Sample s;
    // 0: a man between income points 1 and 2 (weights 0.8 and 0.2), assets between grid points 12 and 13;
    // 1: a woman at rank 0.75 (income point 3) whose rule saves more than the cap allows;
    // 2: a man on the floor with some own cash; 3: the same with cash on hand below 0;
    // 4: a woman with a status-3 period (still a woman) who dies in period 2.
    s.pi = {0.3, 0.75, 0, 0, 0.75};
    s.assets = {12345, 50000, 0, -15000, 50000};
    const double statuses[kPeople][kPeriods + 1] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                                    {2, 3, 0, 0}};
    for (int i = 0; i < kPeople; ++i)
        for (int t = 0; t <= kPeriods; ++t) {
            s.at(s.status, t, i) = statuses[i][t];
            s.at(s.xi, t, i) = 0.6;                // xi node 4
            s.at(s.eps, t, i) = t % 2 ? 0.75 : 0.25;  // row 0 is never read
        }
    SimulationInputs in = s.view();
    SimulationPanels p = makePanels(kPeople, kPeriods);
    simulate(*model, in, p, 0, kPeople);
    const double tol = 1e-6;

    // Person 0, period 0: income 0.8 * 20,000 + 0.2 * 30,000; need 0.8 * 4 + 0.2 * 9; savings
    // 0.8 * 100 + 0.2 * 200 + 10 * (0.655 * 12 + 0.345 * 13), below the cap 34,345 - 1.5 * 20,000.
    EXPECT_NEAR(p.netIncomesim[0][0], 22000, tol);
    EXPECT_NEAR(p.musim[0][0], 5, 1e-12);
    EXPECT_EQ(p.qsim[0][0], 1);
    EXPECT_NEAR(p.cohsim[0][0], 34345, tol);
    EXPECT_NEAR(p.asstsim[1][0], 243.45, tol);
    EXPECT_NEAR(p.conssim[0][0], (34345 - 243.45) / (1 + std::sqrt(5.0)), 1e-7 * 34345);
    EXPECT_NEAR(p.totmedexsim[0][0], (34345 - 243.45) * std::sqrt(5.0) / (1 + std::sqrt(5.0)), 1e-7 * 34345);
    EXPECT_EQ(p.transfersim[0][0], 0);
    EXPECT_EQ(p.Medicaidsim[0][0], 0);
    EXPECT_EQ(p.oopmedexsim[0][0], p.totmedexsim[0][0]);
    // Periods 1 and 2: the rule's 122.43 and 120 exceed the cap (cash on hand below 1.5 F): nothing saved.
    EXPECT_EQ(p.asstsim[2][0], 0);
    EXPECT_EQ(p.asstsim[3][0], 0);
    EXPECT_NEAR(p.cohsim[1][0], 22243.45, tol);

    // Zeta: node 2 from the stationary row (draw 0.3); then row 2 with the draw of row 1 (0.75) gives
    // 6, row 6 with that of row 2 (0.25) gives 2, row 2 with 0.75 gives 6 again. Xi: node 4 each period.
    const double zetaPath[] = {2, 6, 2, 6};
    for (int t = 0; t <= kPeriods; ++t) EXPECT_EQ(p.ztaindxsim[t][0], zetaPath[t]) << t;
    for (int t = 0; t < kPeriods; ++t) {
        EXPECT_EQ(p.ztasim[t][0], 0.1 * zetaPath[t]) << t;
        EXPECT_EQ(p.xiindxsim[t][0], 4) << t;
        EXPECT_EQ(p.xisim[t][0], -0.04) << t;
    }

    // Person 1: the cap X - 1.5 F, with X = assets + 40,000.
    const double capped[] = {50000, 60000, 70000, 80000};
    for (int t = 0; t <= kPeriods; ++t) EXPECT_EQ(p.asstsim[t][1], capped[t]) << t;

    // Persons 2 and 3 on the floor: spending F, half of it consumption (k = 1); the own share is the
    // medical half of spending the own cash, the floor program pays the rest of the medical half.
    const struct {
        int i;
        double coh, own;
    } floorCases[] = {{2, 10000, 5000}, {3, -5000, 0}};
    for (const auto& f : floorCases) {
        SCOPED_TRACE(f.i);
        EXPECT_EQ(p.cohsim[0][f.i], kFloor);
        EXPECT_EQ(p.transfersim[0][f.i], kFloor - f.coh);
        EXPECT_EQ(p.asstsim[1][f.i], 0);
        EXPECT_NEAR(p.conssim[0][f.i], 10000, 1e-7 * kFloor);
        EXPECT_NEAR(p.totmedexsim[0][f.i], 10000, 1e-7 * kFloor);
        EXPECT_NEAR(p.oopmedexsim[0][f.i], f.own, 1e-7 * kFloor);
        EXPECT_NEAR(p.Medicaidsim[0][f.i], 10000 - f.own, 1e-7 * kFloor);
    }
    EXPECT_NEAR(p.oopmedexsim[1][3], 5000, 1e-7 * kFloor);  // own cash 10,000 in period 1

    // Person 4: status 3 in period 1 keeps the woman's rule; dead in period 2, leaving period 1's savings.
    EXPECT_EQ(p.asstsim[1][4], 60000);
    EXPECT_EQ(p.asstsim[2][4], 70000);
    EXPECT_EQ(p.mssim2[1][4], 3);
    EXPECT_EQ(p.beqsim[2][4], 70000);
    EXPECT_EQ(p.asstsim[3][4], -100000);
    EXPECT_EQ(p.conssim[2][4], -100000);
    EXPECT_EQ(p.beqsim[1][4], 0);
}

// Exact ties: each candidate's continuation is minus its own utility, so every
// candidate from the first tied one on is worth exactly 0 (those below it less).
TEST(SolverDecisions, TiesGoToTheLowestAssetPoint) {
    double aA[kAssetPoints], beq[kAssetPoints] = {}, ev[kAssetPoints];
    for (int ia = 0; ia < kAssetPoints; ++ia) aA[ia] = 1000.0 * ia;
    for (const double nu : {3.0, 1.0}) {  // nu = omega = 1: log utility, the plain search
        Parameters par;
        par.nu = nu;
        par.omega = nu == 1 ? 1 : 2.5;
        par.nuOverOmega = par.nu / par.omega;
        par.switchCMin = 1;
        StateInputs in{};
        in.cash = 150000.5;
        in.q = 0.5;
        in.mu = 1e-3;
        in.k = splitFactor(par, in.q, in.mu);
        in.floorSpending = 1000;
        in.betaSurv = 1;
        in.deathWeight = 0;
        in.ev = ev;
        for (int firstTied : {0, 5, 17, 120}) {
            SCOPED_TRACE("nu " + std::to_string(nu) + ", first tied " + std::to_string(firstTied));
            for (int ja = 0; ja < kAssetPoints; ++ja) {
                const double X = in.cash - aA[ja];
                const Split split = bisectSplit(par, in.k, X > 0 ? X : 1);
                ev[ja] = -utilityUnchecked(par, split.c, split.o / in.q, in.mu) - (ja < firstTied ? 1000 : 0);
            }
            const StateRule scan = scanCandidates(par, aA, beq, in);
            EXPECT_EQ(scan.savings, aA[firstTied]);
            EXPECT_EQ(scan.value, 0);
            for (int hint : {-1, 0, 60, 140}) {
                int chosen = -2;
                const StateRule fast = solveState(par, aA, beq, in, hint, &chosen);
                EXPECT_EQ(fast.savings, aA[firstTied]) << "hint " << hint;
                EXPECT_EQ(fast.value, 0);
                EXPECT_EQ(fast.consumption, scan.consumption);
            }
        }
    }
}

// Coefficients that differ in every slot: each profile value must come from
// its own (age, sex, health) row and income term. Cell: woman, age 2, bad
// health (r = 2t + g = 5, e = 4t + 2g + h = 11), at income ranks 1 and 0.5.
TEST(ProfilesByHand, EachCoefficientFromItsOwnSlot) {
    std::vector<double> agevec{70, 102, 33}, mu_mean(132), mu_stdev(132), mupicoef(264), qcoefs(132),
        mortprfs(132), mort_pi(132), hsprobs(132, 0.0), heal_pi(132, 0.0), yprof(66, 9.0), y_pi(132, 0.0);
    for (int k = 0; k < 132; ++k) {
        mu_mean[k] = -8 + 0.01 * k;
        mu_stdev[k] = 0.5 + 0.001 * k;
        mortprfs[k] = 0.01 * k;
        mort_pi[k] = 0.001 * k;
        mupicoef[k] = 0.001 * k;
        mupicoef[132 + k] = 0.0001 * k;  // the variance terms follow the mean's 4 x 33
        qcoefs[k] = 0.2 + 0.001 * k;
    }
    auto m = std::make_unique<Model>();
    for (int s = 0; s < kIncomePoints; ++s) m->incomeA[s] = s / 4.0;
    m->par.switchMor = m->par.switchY = m->par.switchTax = 1;
    buildProfiles(*m, {agevec.data(), mu_mean.data(), mu_stdev.data(), mupicoef.data(), qcoefs.data(),
                       mortprfs.data(), mort_pi.data(), hsprobs.data(), heal_pi.data(), yprof.data(), y_pi.data()});
    const int g = 1, t = 2, h = 1;
    auto sqrtLogistic = [](double x) { return std::sqrt(1 / (1 + std::exp(-x))); };
    // Survival: 0.010 pi + 0.11 + 0.011 pi^2.
    EXPECT_NEAR(m->survivalProfile(g, t, h, 4), sqrtLogistic(0.131), 1e-15);
    EXPECT_NEAR(m->survivalProfile(g, t, h, 2), sqrtLogistic(0.11775), 1e-15);
    // Need: mean 0.010 pi - 7.89 + 0.011 pi^2; deviation sqrt(0.511^2 + 0.001 pi + 0.0011 pi^2).
    EXPECT_NEAR(m->muMean(g, t, 4, h), -7.869, 1e-12);
    EXPECT_NEAR(m->muMean(g, t, 2, h), -7.88225, 1e-12);
    EXPECT_NEAR(m->muStdev(g, t, 4, h), std::sqrt(0.263221), 1e-15);
    EXPECT_NEAR(m->muStdev(g, t, 2, h), std::sqrt(0.261896), 1e-15);
    EXPECT_EQ(m->qM(g, t, h), 0.2 + 0.001 * 11);

    // Medical need from the shocks: exp((zeta node + xi node) deviation + mean).
    m->par.switchPrefShifter = 1;
    for (int i = 0; i < kZetaNodes; ++i) {
        m->zetaNodes[i] = i;
        m->xiNodes[i] = 10.0 * i;
    }
    buildMuM(*m);
    const double sd = std::sqrt(0.263221), mean = -7.869;
    EXPECT_NEAR(m->muM(g, t, 4, h, 3, 1), std::exp(13 * sd + mean), 1e-12 * std::exp(13 * sd + mean));
    EXPECT_NEAR(m->muM(g, t, 4, h, 0, 2), std::exp(20 * sd + mean), 1e-12 * std::exp(20 * sd + mean));
}
