// The simulation's status rules and one period's arithmetic on a small sample.
#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "numerics/interp.h"
#include "kestrune45/preferences.h"
#include "kestrune45/simulation.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

// A hand-made sample of numSim individuals over T + 1 periods.
struct Sample {
    int N, T;
    // The defaults form a valid sample of men aged 75 in health 0 with middle draws, so a test
    // changes only what it is about. Age, rank and assets have one value per person, the others
    // one per person and period.
    std::vector<double> zeta, pi, age, assets, healthMen, healthWomen, status, xi, eps;
    // Holds raw pointers into the vectors above, so it goes stale when a vector is reallocated or
    // the Sample is copied.
    SimulationInputs in;
    Sample(int n, int t)
        : N(n), T(t), zeta(n, 0.5), pi(n, 0.5), age(n, 75), assets(n, 10000), healthMen((t + 1) * n, 0),
          healthWomen((t + 1) * n, 0), status((t + 1) * n, 1), xi((t + 1) * n, 0.5), eps((t + 1) * n, 0.5) {}
    double& at(std::vector<double>& v, int t, int i) { return v[static_cast<std::size_t>(t) * N + i]; }
    // Builds the pointers anew on each call, so call it after editing. The rows point at the
    // sample's own storage, which is why the statuses changed by the library can be read back
    // through at().
    SimulationInputs& view() {
        auto rows = [&](std::vector<double>& v) { return kestrune::rowPointers(v.data(), T + 1, N); };
        in = {zeta.data(), pi.data(), age.data(), assets.data(), rows(healthMen), rows(healthWomen),
              rows(status), rows(xi), rows(eps)};
        return in;
    }
};

// Sets just the parameters the status rules need here. T must match the Sample's, as it decides
// how many rows are read.
Model statusModel(int T, int switchMor) {
    Model m;
    m.par.ageMin = 70;
    m.par.numSimPeriods = T;
    m.par.switchMor = switchMor;
    return m;
}

// Returns the text of the error, or an empty string if the sample is accepted. The statuses are
// prepared first because the checks apply to the cleaned ones.
std::string rejection(const Model& m, Sample& s) {
    SimulationInputs& in = s.view();
    prepareStatuses(m, in, 0, s.N);
    try {
        checkSimulationInputs(m, in, 0, s.N);
    } catch (const kestrune::InputError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(SimulationRules, MortalityOffCarriesStatusWhileWithinTheModelAges) {
    Sample s(2, 5);
    s.age[0] = 100;  // model age index 30
    for (int t = 1; t <= 5; ++t) s.at(s.status, t, 0) = (t == 1) ? 0 : 7;  // ignored with mortality off
    s.at(s.status, 0, 1) = 2;
    Model m = statusModel(5, 0);
    SimulationInputs& in = s.view();
    prepareStatuses(m, in, 0, 2);
    // Age 100 is index 30, so periods 0 to 2 use indices 30 to 32. Period 3 would need 33, beyond
    // the last age, and the status becomes 0. Individual 1 starts at index 5 and stays within the
    // ages throughout.
    const double expected0[] = {1, 1, 1, 0, 0, 0};
    for (int t = 0; t <= 5; ++t) {
        EXPECT_EQ(s.at(s.status, t, 0), expected0[t]) << t;
        EXPECT_EQ(s.at(s.status, t, 1), 2.0) << t;
    }
    // The statuses are prepared a second time here, which must leave them acceptable.
    EXPECT_EQ(rejection(m, s), "");
}

TEST(SimulationRules, DeathIsFinal) {
    Sample s(3, 5);
    const double history[] = {1, 3, 0, 2, 1.5, 1};  // revived after death, last row included
    // Status 3 in period 0 means the person is not simulated, so even the revival after the 0 is
    // left in place.
    const double notSimulated[] = {3, 1, 0, 2, 2, 2};
    for (int t = 0; t <= 5; ++t) {
        s.at(s.status, t, 0) = history[t];
        s.at(s.status, t, 1) = notSimulated[t];
    }
    Model m = statusModel(5, 1);
    SimulationInputs& in = s.view();
    prepareStatuses(m, in, 0, 3);
    const double expected[] = {1, 3, 0, 0, 0, 0};
    for (int t = 0; t <= 5; ++t) {
        EXPECT_EQ(s.at(s.status, t, 0), expected[t]) << t;
        EXPECT_EQ(s.at(s.status, t, 1), notSimulated[t]) << t;  // not simulated: left as it is
    }
}

TEST(SimulationRules, RejectionsNameTheIndividualAndThePeriod) {
    // The age cases sit on the boundary. Age 100 reaches index 33 in period 3, which is simulated,
    // and is rejected unless the person is dead by then. Age 99 reaches it in period 4, the last
    // row, and is accepted.
    const struct {
        const char* what;
        std::function<void(Sample&)> edit;
        const char* message;  // empty: accepted
    } cases[] = {
        {"age below the first model age", [](Sample& s) { s.age[2] = 69; },
         "simulated individual 2, period 0: model age index -1"},
        {"alive beyond the last age", [](Sample& s) { s.age[1] = 100; }, "simulated individual 1, period 3: "},
        {"dead before leaving the ages", [](Sample& s) { s.age[1] = 100; s.at(s.status, 3, 1) = 0; }, ""},
        {"last row is never simulated", [](Sample& s) { s.age[1] = 99; }, ""},
        {"status 4 in period 0", [](Sample& s) { s.at(s.status, 0, 3) = 4; },
         "simulated individual 3, period 0: marital status 4"},
        {"status 1.5 in period 0", [](Sample& s) { s.at(s.status, 0, 0) = 1.5; },
         "simulated individual 0, period 0: marital status 1.5"},
        {"health 2 of a man", [](Sample& s) { s.at(s.healthMen, 2, 1) = 2; },
         "simulated individual 1, period 2: health 2 in healsimh.fmt"},
        {"women's health is read for status 2",
         [](Sample& s) { s.at(s.healthMen, 2, 1) = 2; for (int t = 0; t <= 4; ++t) s.at(s.status, t, 1) = 2; },
         ""},
        {"a status-3 period keeps the previous health",
         [](Sample& s) { s.at(s.status, 2, 1) = 3; s.at(s.healthMen, 2, 1) = 9; }, ""},
        {"not simulated individuals are not checked",
         [](Sample& s) { s.at(s.status, 0, 2) = 3; s.age[2] = 10; s.at(s.healthMen, 1, 2) = 5; }, ""},
    };
    for (const auto& c : cases) {
        Sample s(4, 4);
        c.edit(s);
        Model m = statusModel(4, 1);
        const std::string got = rejection(m, s);
        if (*c.message == 0)
            EXPECT_EQ(got, "") << c.what;
        else
            EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.what << ": " << got;
    }
}

// One sample through simulate() on the demo model with a made-up savings rule
// (keep 60 % of assets): markers, death, the floor and the split.
TEST(Simulation, PeriodRecordsFloorAndMarkers) {
    TempDir io, scratch;
    // These inputs supply the model's tables. The people simulated come from the Sample below, so
    // its size need not match.
    k45test::makeDemoInputs(io.path(), 10, 2);
    Model m;
    k45test::buildModel(m, io.path(), scratch.path());
    m.par.switchFloor = 0;
    m.par.eMin = 15000;  // the floor binds for the poor
    // These settings replace what was read from the demo inputs, and the period count must equal
    // the Sample's T.
    m.par.numSimPeriods = 4;
    m.allocateRules();
    // The rule is linear in assets, so interpolating between asset points still gives 60 % of any
    // amount on the grid. The rule's storage has to be allocated before it is filled.
    k45test::fillRule(m.savingsF, [&](int, int, int, int, int, int ia, int) { return 0.6 * m.aA[ia]; });

    Sample s(4, 4);
    // Period 9 lies beyond the sample, so those people do not die. Individual 1 dies in period 2.
    const double status0[] = {3, 2, 1, 1}, died[] = {9, 2, 9, 9};
    for (int i = 0; i < 4; ++i)
        for (int t = 0; t <= 4; ++t) s.at(s.status, t, i) = (t >= died[i]) ? 0 : status0[i];
    s.assets = {5000, 300000, 0, 800000};
    s.pi = {0.5, 0.25, 0.0, 1.0};
    SimulationPanels p = makePanels(4, 4);
    ::testing::internal::CaptureStdout();
    simulate(m, s.view(), p, 0, 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the run prints the range, not the library

    // Individual 0 (status 3): markers in rows 0..3, row 4 and mssim2 untouched.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(p.asstsim[t][0], -100000.0);
        EXPECT_EQ(p.ztaindxsim[t][0], -1.0);
        EXPECT_EQ(p.musim[t][0], -1.0);
        EXPECT_EQ(p.beqsim[t][0], -100000.0);
        // The simulation clears the status of rows 0 to 3 in the caller's sample, while row 4
        // keeps its 3.
        EXPECT_EQ(s.at(s.status, t, 0), 0.0);
        EXPECT_EQ(p.mssim2[t][0], 0.0);
    }
    EXPECT_EQ(p.asstsim[4][0], 0.0);
    EXPECT_EQ(s.at(s.status, 4, 0), 3.0);

    // Individual 1 dies in period 2: the bequest is the savings of period 1.
    EXPECT_EQ(p.beqsim[2][1], p.asstsim[2][1]);
    EXPECT_GT(p.beqsim[2][1], 0.0);
    EXPECT_EQ(p.beqsim[3][1], -100000.0);
    // The assets marker starts one period after death, because the row of the death itself still
    // holds the amount bequeathed.
    EXPECT_EQ(p.asstsim[3][1], -100000.0);
    EXPECT_EQ(p.ztasim[2][1], 0.0);
    EXPECT_EQ(p.ztaindxsim[3][1], -1.0);
    EXPECT_EQ(p.mssim2[1][1], 2.0);
    EXPECT_EQ(p.mssim2[4][1], 0.0);

    // Period 0 of individual 1 (rank 0.25: all weight on income point 1).
    {
        // A woman aged 75 with a first age of 70 has age index 5. Health 0 is the sample's
        // default, and rank 0.25 falls exactly on income point 1.
        const int g = 1, tm = 5, h = 0, js = 1;
        const double a = 300000;
        // The shock nodes are taken from the panels, so the check does not repeat how a draw is
        // turned into a node.
        const int iz = static_cast<int>(p.ztaindxsim[0][1]), ix = static_cast<int>(p.xiindxsim[0][1]);
        // Tax is applied at each income point before weighting, not to a weighted income. The
        // weights are 0 and 1 on points 0 and 1, so the exact comparison holds.
        EXPECT_EQ(p.netIncomesim[0][1],
                  0.0 * kestrune::afterTaxIncome(m.tax, m.par.mu_r * a + m.incomeProfile(g, 0, tm)) +
                      1.0 * kestrune::afterTaxIncome(m.tax, m.par.mu_r * a + m.incomeProfile(g, js, tm)));
        EXPECT_EQ(p.musim[0][1], 0.0 * m.muM(g, tm, 0, h, iz, ix) + 1.0 * m.muM(g, tm, js, h, iz, ix));
        EXPECT_EQ(p.qsim[0][1], m.qM(g, tm, h));
        EXPECT_NEAR(p.asstsim[1][1], 0.6 * a, 1e-6 * a);
    }

    // Individuals 2 (no assets, lowest income: on the floor) and 3 (rich).
    for (int t = 0; t < 4; ++t) {
        // Own resources before any transfer must lie below 15000 in every period, or the floor
        // checks that follow would not apply.
        const double coh = p.asstsim[t][2] + p.netIncomesim[t][2];
        ASSERT_LT(coh, 15000.0) << t;
        EXPECT_EQ(p.cohsim[t][2], 15000.0);
        EXPECT_EQ(p.transfersim[t][2], 15000.0 - coh);
        EXPECT_EQ(p.asstsim[t + 1][2], 0.0);
        const double q = p.qsim[t][2];
        // The program's payment and the person's own share together make up the medical bill.
        EXPECT_NEAR(p.Medicaidsim[t][2] + p.oopmedexsim[t][2], q * p.totmedexsim[t][2], 1e-9 * 15000);
        EXPECT_GT(p.Medicaidsim[t][2], 0.0);
        const double c = p.conssim[t][2];
        // Consumption and the full medical bill use up the floor, whoever pays the bill.
        EXPECT_NEAR(c + q * p.totmedexsim[t][2], 15000.0, 15000.0 * 1.1e-8);

        EXPECT_EQ(p.transfersim[t][3], 0.0);
        EXPECT_EQ(p.Medicaidsim[t][3], 0.0);
        EXPECT_NEAR(p.oopmedexsim[t][3], p.qsim[t][3] * p.totmedexsim[t][3],
                    1e-12 * p.oopmedexsim[t][3]);
        const double X = p.cohsim[t][3];
        // Without a transfer, cash on hand is divided among consumption, own medical spending and
        // the next period's assets.
        EXPECT_NEAR(p.conssim[t][3] + p.oopmedexsim[t][3] + p.asstsim[t + 1][3], X, X * 1.1e-8);
    }
}
