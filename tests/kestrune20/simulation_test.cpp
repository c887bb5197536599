// The simulation's budget, Medicaid and floor, its markers, the handling of
// statuses, and the checks of the simulated individuals.
#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "kestrune20/simulation.h"
#include "support.h"

namespace kestrune20 {
namespace {

using testing::Files;

constexpr int kPeople = 8;
constexpr int kLast = 3;  // numSimPeriods

kestrune::Matrix vec(std::vector<double> v) {
    kestrune::Matrix m;
    m.rows = static_cast<int32_t>(v.size());
    m.cols = 1;
    m.data = std::move(v);
    return m;
}

// A panel from per-individual histories (one vector of kLast + 1 values each).
kestrune::Matrix panel(const std::vector<std::vector<double>>& people) {
    std::vector<double> v((kLast + 1) * people.size());
    for (std::size_t i = 0; i < people.size(); ++i)
        for (int t = 0; t <= kLast; ++t) v[t * people.size() + i] = people[i][t];
    return vec(v);
}

// No income, no tax, no return, medical costs of exactly 1, floor 1, and a
// consumption rule of 5 + h/2 + 2g everywhere: the budget can be followed by hand.
struct K20Budget : ::testing::Test {
    std::unique_ptr<Model> model;
    SimulationInputs sim;

    void SetUp() override {
        Files f = testing::demoFiles(kPeople, kLast);
        f.at("asstvec.fmt").data[0] = 1;  // eMin
        f.at("asstvec.fmt").data[3] = 0;  // mu_r
        for (int k : {2, 3, 4, 7}) testing::setSwitch(f, k, 0);
        model = testing::prepareModel(f);
        for (int g = 0; g < kSexes; ++g)
            for (int t = 0; t < kPeriods; ++t)
                for (int s = 0; s < kIncomePoints; ++s)
                    for (int h = 0; h < kHealthStates; ++h)
                        for (int z = 0; z < kZetaNodes; ++z)
                            for (int i = 0; i < kCashPoints; ++i) model->consumptionF(g, t, s, h, z, i) = 5 + 0.5 * h + 2 * g;

        const int a = model->par.ageMin + 10;
        sim.pisim96 = vec(std::vector<double>(kPeople, 0.0));  // all weight on income point 0
        sim.agesim96 = vec(std::vector<double>(kPeople, a));
        sim.cohsim96 = vec({10, 5.5, 4, 100, 100, 100, 100, 100});
        sim.mstatsim = panel({{1, 1, 1, 1},   // cash above medical costs
                              {1, 1, 1, 1},   // positive cash below medical costs
                              {1, 1, 1, 1},   // no cash
                              {3, 3, 3, 3},   // not simulated
                              {0, 1, 1, 1},   // not simulated
                              {1, 1, 0, 0},   // dies in period 2
                              {2, 0, 2, 1},   // alive again after death: stays dead
                              {2, 3, 2, 2}});  // status 3 later: keeps sex and health
        std::vector<std::vector<double>> healthy(kPeople, std::vector<double>(kLast + 1, 0.0));
        sim.healsimh = panel(healthy);
        auto w = healthy;
        w[7] = {1, 0, 0, 0};
        sim.healsimw = panel(w);
        sim.ztacdfsim96 = vec(std::vector<double>(kPeople, 0.5));
        sim.xicdfsim = panel(healthy);
        sim.epscdfsim = panel(healthy);
        sim.rorshk = vec({0.3, 0.3, 0.3, 0.3});
    }
};

TEST_F(K20Budget, MedicaidFloorAndMarkers) {
    Parameters& par = model->par;
    par.numSim = kPeople;
    par.numSimPeriods = kLast;
    checkSimulatedIndividuals(sim, par, ".");
    SimulatedPanels out = makeSimulatedPanels(par, sim);
    makeReturns(*model, sim.rorshk.data.data(), kLast + 1);
    ::testing::internal::CaptureStdout();
    simulate(*model, sim, sim.rorshk.data.data(), out, 0, kPeople);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the run prints the range, not the library

    // Period 1 of the three budget cases: savings, cash, out-of-pocket, Medicaid, cash on hand, transfer.
    struct Row {
        double assets, oop, medicaid, coh, transfer;
    } rows[3] = {{5, 1, 0, 4, 0}, {0.5, 0.5, 0.5, 1, 1.5}, {-1, 0, 1, 1, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.conssim[0][i], 5);
        EXPECT_EQ(out.asstsim[1][i], rows[i].assets) << i;
        EXPECT_EQ(out.netIncomesim[1][i], 0) << i;
        EXPECT_EQ(out.medexsim[1][i], rows[i].oop) << i;
        EXPECT_EQ(out.Medicaidsim[1][i], rows[i].medicaid) << i;
        EXPECT_EQ(out.cohsim[1][i], rows[i].coh) << i;
        EXPECT_EQ(out.transfersim[1][i], rows[i].transfer) << i;
        EXPECT_EQ(out.conssim[1][i], 5) << i;
        // Row 0 keeps zeros where the simulation writes nothing.
        EXPECT_EQ(out.asstsim[0][i], 0);
        EXPECT_EQ(out.medexsim[0][i], 0);
        EXPECT_EQ(out.beqsim[0][i], 0);
        for (int t = 0; t <= kLast; ++t) {
            EXPECT_EQ(out.mssim2[t][i], 1);
            EXPECT_GE(out.ztaindexsim[t][i], 0);
            EXPECT_EQ(out.ztasim[t][i], model->shocks.zetaNodes[static_cast<int>(out.ztaindexsim[t][i])]);
        }
    }

    // Not simulated: markers in rows 0 .. numSimPeriods - 1 only.
    for (int i : {3, 4}) {
        for (int t = 0; t < kLast; ++t) {
            EXPECT_EQ(out.cohsim[t][i], kMissingAmount);
            EXPECT_EQ(out.conssim[t][i], kMissingAmount);
            EXPECT_EQ(out.beqsim[t][i], kMissingAmount);
            EXPECT_EQ(out.transfersim[t][i], kMissingAmount);
            EXPECT_EQ(out.ztaindexsim[t][i], kMissingIndex);
            EXPECT_EQ(out.xiindexsim[t][i], kMissingIndex);
            EXPECT_EQ(sim.mstatsim.data[t * kPeople + i], 0);
        }
        EXPECT_EQ(out.cohsim[kLast][i], 0);
        EXPECT_EQ(out.ztaindexsim[kLast][i], 0);
        for (int t = 0; t <= kLast; ++t) EXPECT_EQ(out.mssim2[t][i], 0);
    }
    EXPECT_EQ(sim.mstatsim.data[kLast * kPeople + 3], 3);

    // Death in period 2: the bequest is last period's savings, then 0.
    EXPECT_EQ(out.beqsim[2][5], out.cohsim[1][5] - out.conssim[1][5]);
    EXPECT_EQ(out.beqsim[2][5], 100 - 5 - 1 - 5);
    EXPECT_EQ(out.beqsim[3][5], 0);
    for (int t : {2, 3}) {
        EXPECT_EQ(out.cohsim[t][5], kMissingAmount);
        EXPECT_EQ(out.netIncomesim[t][5], kMissingAmount);
        EXPECT_EQ(out.ztaindexsim[t][5], kMissingIndex);
        EXPECT_EQ(out.mssim2[t][5], 0);
    }

    // Alive again after a death: simulated as dead, recorded as 0.
    for (int t = 1; t <= kLast; ++t) {
        EXPECT_EQ(sim.mstatsim.data[t * kPeople + 6], 0);
        EXPECT_EQ(out.mssim2[t][6], 0);
        EXPECT_EQ(out.cohsim[t][6], kMissingAmount);
        EXPECT_EQ(out.beqsim[t][6], t == 1 ? 100 - 7 : 0);
    }

    // Status 3 in period 1: a woman in health 1 as in period 0; recorded as 3.
    EXPECT_EQ(out.conssim[0][7], 7.5);
    EXPECT_EQ(out.conssim[1][7], 7.5);
    EXPECT_EQ(out.conssim[2][7], 7);
    EXPECT_EQ(out.mssim2[1][7], 3);
    EXPECT_EQ(out.mssim2[2][7], 2);
}

TEST(K20Statuses, MortalityOffCarriesPeriodZeroForward) {
    Parameters par;
    par.ageMin = 70;
    par.numSimPeriods = 5;
    par.switchMor = 0;
    std::vector<double> status = {1, 2, 0, 0, 0, 0, 0, 3, 1, 1, 1, 1};  // 6 periods of 2 people
    std::vector<double*> rows = {&status[0], &status[2], &status[4], &status[6], &status[8], &status[10]};
    const double ages[2] = {100, 70};
    settleStatuses(rows.data(), ages, par, 0, 2);
    const double expected[12] = {1, 2, 1, 2, 1, 2, 0, 2, 0, 2, 0, 2};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(status[k], expected[k]) << k;
}

struct CheckCase {
    const char* name;
    std::vector<double> status;  // 4 periods of one person
    double age;                  // years above ageMin
    int switchMor;
    double health;  // in every period
    const char* file;       // nullptr: no error
    const char* message;
};

class K20CheckIndividuals : public ::testing::TestWithParam<CheckCase> {};

TEST_P(K20CheckIndividuals, MessageNamesIndividualAndPeriod) {
    const CheckCase& c = GetParam();
    Parameters par;
    par.ageMin = 70;
    par.numSim = 2;
    par.numSimPeriods = kLast;
    par.switchMor = c.switchMor;
    SimulationInputs sim;
    std::vector<double> st(8), health(8);
    for (int t = 0; t <= kLast; ++t) {
        st[t * 2] = 1;  // individual 0 is fine
        st[t * 2 + 1] = c.status[t];
        health[t * 2 + 1] = c.health;
    }
    sim.mstatsim = vec(st);
    sim.healsimh = vec(health);
    sim.healsimw = vec(health);
    sim.agesim96 = vec({80, 70 + c.age});
    if (!c.file) {
        EXPECT_NO_THROW(checkSimulatedIndividuals(sim, par, "io"));
        return;
    }
    try {
        checkSimulatedIndividuals(sim, par, "io");
        FAIL() << "no error";
    } catch (const kestrune::FileError& e) {
        EXPECT_EQ(e.path(), std::string("io/") + c.file);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, K20CheckIndividuals,
    ::testing::Values(
        CheckCase{"fine", {2, 2, 0, 0}, 10, 1, 1, nullptr, ""},
        CheckCase{"statusFour", {4, 4, 4, 4}, 10, 1, 0, "mstatsim.fmt",
                  "individual 1 (column, from 0) has status 4 in period 0"},
        CheckCase{"statusFraction", {1.5, 1, 1, 1}, 10, 1, 0, "mstatsim.fmt", "has status 1.5 in period 0"},
        CheckCase{"healthTwo", {1, 1, 1, 0}, 10, 1, 2, "healsimh.fmt",
                  "individual 1 (column, from 0), period 0: health 2"},
        CheckCase{"healthOfWomen", {2, 2, 2, 2}, 10, 1, -1, "healsimw.fmt", "period 0: health -1"},
        CheckCase{"tooYoung", {1, 1, 0, 0}, -1, 1, 0, "agesim96.fmt",
                  "individual 1 (column, from 0) is alive in period 0"},
        CheckCase{"aliveBeyondTheModel", {1, 1, 1, 1}, 31, 1, 0, "agesim96.fmt", "is alive in period 2"},
        CheckCase{"mortalityOffEndsInTime", {1, 1, 1, 1}, 31, 0, 0, nullptr, ""},
        CheckCase{"deathIsFinal", {1, 0, 1, 1}, 31, 1, 0, nullptr, ""},
        CheckCase{"notSimulated", {3, 1, 1, 1}, -20, 1, 5, nullptr, ""}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune20

namespace kestrune20 {
namespace {

// Person 0 between income points 1 and 2 (rank 0.3: weights 0.8 and 0.2), with
// income 10,000 (s + 1), a consumption rule of 1,000 (s + 1) + z and a zeta
// chain whose row r sends a draw up to 0.5 to the smaller of (r + 1) % 8 and
// (r + 4) % 8 and a larger one to the other: the path shows which income
// weights and which rows of the chain and of epscdfsim.fmt were used.
TEST_F(K20Budget, IncomeWeightsAndTheRowsOfTheZetaDraws) {
    Parameters& par = model->par;
    par.numSim = kPeople;
    par.numSimPeriods = kLast;
    Shocks& sh = model->shocks;
    for (int j = 0; j <= kZetaNodes; ++j) sh.zetaStatCdf[j] = j / 8.0;
    for (int r = 0; r < kZetaNodes; ++r) {
        const int a = std::min((r + 1) % 8, (r + 4) % 8), b = std::max((r + 1) % 8, (r + 4) % 8);
        for (int j = 0; j <= kZetaNodes; ++j) sh.zetaCdf[r * (kZetaNodes + 1) + j] = j <= a ? 0 : (j <= b ? 0.5 : 1);
    }
    for (int g = 0; g < kSexes; ++g)
        for (int s = 0; s < kIncomePoints; ++s) {
            for (int t = 0; t < kPeriods; ++t) model->incomeProfile(g, s, t) = 10000.0 * (s + 1);
            for (int t = 0; t < kPeriods; ++t)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int z = 0; z < kZetaNodes; ++z)
                        for (int i = 0; i < kCashPoints; ++i) model->consumptionF(g, t, s, h, z, i) = 1000.0 * (s + 1) + z;
        }
    sim.pisim96.data[0] = 0.3;
    sim.cohsim96.data[0] = 50000;
    sim.ztacdfsim96.data[0] = 0.3;  // node 2 of the stationary row
    for (int t = 0; t <= kLast; ++t) sim.epscdfsim.data[t * kPeople] = t % 2 ? 0.75 : 0.25;
    checkSimulatedIndividuals(sim, par, ".");
    SimulatedPanels out = makeSimulatedPanels(par, sim);
    makeReturns(*model, sim.rorshk.data.data(), kLast + 1);
    simulate(*model, sim, sim.rorshk.data.data(), out, 0, kPeople);

    // Zeta 2, then row 2 with period 1's draw 0.75: 6; row 6 with 0.25: 2; row 2 with 0.75: 6.
    const double zeta[] = {2, 6, 2, 6};
    // Consumption 0.8 * (2,000 + z) + 0.2 * (3,000 + z); cash on hand: savings + 22,000 - medical costs of 1.
    const double cons[] = {2202, 2206, 2202, 2206}, coh[] = {50000, 69797, 89590, 109387};
    for (int t = 0; t <= kLast; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(out.ztaindexsim[t][0], zeta[t]);
        EXPECT_NEAR(out.conssim[t][0], cons[t], 1e-9);
        EXPECT_NEAR(out.cohsim[t][0], coh[t], 1e-8);
        if (t > 0) {
            EXPECT_NEAR(out.netIncomesim[t][0], 22000, 1e-9);
            EXPECT_NEAR(out.asstsim[t][0], coh[t - 1] - cons[t - 1], 1e-8);
        }
    }
}

}  // namespace
}  // namespace kestrune20
