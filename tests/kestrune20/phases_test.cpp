// Parameters, grids, profiles, preferences, shocks and returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "../common/test_dir.h"
#include "numerics/interp.h"
#include "numerics/probability.h"
#include "support.h"

namespace kestrune20 {
namespace {

using testing::Files;

// Checks the steps that prepare the model before it is solved, mostly by changing a few elements
// of the demo inputs, calling prepareModel, and comparing the tables with formulas written out
// here. The grid and utility tests instead build a bare Model, where eMin must be set before
// makeGrids, and makeGrids must run before buildUtilityTable. Many comparisons are exact, so the
// expected expressions keep a fixed order of operations. The last test compares the generator's
// files with the committed demo set.
TEST(K20Parameters, SwitchRulesAndVariances) {
    Files f = testing::demoFiles();
    f.at("prefvec.fmt").data = {0.5, 0.9, 2, 100, 7};
    f.at("medexvec.fmt").data = {0.8, 9, 0.04, 0.25, 9};
    struct Case {
        double switchBeta, switchBeq, beta, phi0;
    } cases[] = {{1, 1, 1, 100}, {2, 2, 0.9, 200}, {0.99995, 0, 1, 0}, {0.9998, 1, 0.9, 100}};
    for (const Case& c : cases) {
        testing::setSwitch(f, 1, c.switchBeta);
        testing::setSwitch(f, 8, c.switchBeq);
        auto m = testing::prepareModel(f);
        EXPECT_EQ(m->par.beta, c.beta);
        EXPECT_EQ(m->par.phi0, c.phi0);
        EXPECT_EQ(m->beq.phi0, c.phi0);
        EXPECT_EQ(m->par.K0, 7);
        // medexvec holds variances at elements 2 and 3 and the model keeps their roots: 0.04
        // becomes 0.2 and 0.25 becomes 0.5.
        EXPECT_EQ(m->par.sigma_epsilon, 0.2);
        EXPECT_EQ(m->par.sigma_xi, 0.5);
        EXPECT_EQ(m->par.rhoHC, 0.8);
    }
}

TEST(K20Parameters, ParameterFile) {
    Files f = testing::demoFiles();
    auto m = testing::prepareModel(f);
    kestrune::testing::TempDir dir;
    writeParameterFile(*m, kestrune::RunOutput(dir.path(), ""));
    EXPECT_EQ(kestrune::testing::readText(dir.file("parameter.txt")),
              "    5\n    33\n     2\n     2\n     8\n     8\n   110\n   235\n   110\n   235\n     2\n"
              "     200000\n    1000000\n 2700.00\n -0.30\n  0.97\n  3.80\n 2400.00\n 270000.00\n");
}

TEST(K20Grids, KnownPoints) {
    Model m;
    m.par.eMin = 0;
    makeGrids(m);
    // The points are evenly spaced in the square root, piece by piece. The first piece runs from 0
    // to 200000 in 109 steps, so point 1 is 200000 / 109^2, about 16.834.
    EXPECT_DOUBLE_EQ(m.xA[1], 200000.0 / 11881);
    EXPECT_NEAR(m.consumA[1], 5.05008, 1e-5);
    // Point 110 is one step into the second piece, whose roots run from sqrt(200000) to 1000 in
    // 100 steps: (447.2136 + 5.5279)^2 is about 204974.83.
    EXPECT_NEAR(m.xA[110], 204974.829, 1e-3);
    EXPECT_NEAR(m.xA[210], 1021305.170, 1e-3);
    EXPECT_NEAR(m.consumA[110], 60994.981, 1e-3);
    EXPECT_NEAR(m.consumA[210], 230324.641, 1e-3);
    kestrune::testing::TempDir dir;
    writeGridFiles(m, kestrune::RunOutput(dir.path(), ""));
    const std::string xA = kestrune::testing::readText(dir.file("xA.txt"));
    const std::string consumA = kestrune::testing::readText(dir.file("consumA.txt"));
    // A line is 10 characters and a newline, so 22 characters are the first two lines and offset
    // 11 starts the second. Values from 1000000 up need 11 characters, which is why the last line
    // is cut at 12.
    EXPECT_EQ(xA.substr(0, 22), "     0.000\n    16.834\n");
    EXPECT_NE(xA.find("\n204974.829\n"), std::string::npos);
    EXPECT_NE(xA.find("\n1021305.170\n"), std::string::npos);
    EXPECT_EQ(consumA.substr(11, 11), "     5.050\n");
    EXPECT_NE(consumA.find("\n 60994.981\n"), std::string::npos);
    EXPECT_NE(consumA.find("\n230324.641\n"), std::string::npos);
    EXPECT_EQ(xA.substr(xA.size() - 12), "1600000.000\n");
    EXPECT_EQ(std::count(xA.begin(), xA.end(), '\n'), 235);
    EXPECT_EQ(std::count(consumA.begin(), consumA.end(), '\n'), 235);

    m.par.eMin = 2000;
    makeGrids(m);
    EXPECT_DOUBLE_EQ(m.xA[0], 2000);  // the square of the root, not eMin itself
    EXPECT_EQ(m.consumA[0], m.xA[0]);
    EXPECT_NEAR(m.xA[1], 2343.910, 1e-3);
    EXPECT_NEAR(m.consumA[1], 2167.676, 1e-3);
    // Points 109 and 209 are the joints between pieces and 234 is the end. Raising eMin moves the
    // points before the first joint but must leave these where they are.
    EXPECT_NEAR(m.xA[109], 200000, 1e-9);
    EXPECT_NEAR(m.xA[209], 1000000, 1e-8);
    EXPECT_NEAR(m.consumA[109], 60000, 1e-9);
    EXPECT_NEAR(m.consumA[209], 200000, 1e-9);
    EXPECT_NEAR(m.xA[234], 1600000, 1e-8);
    EXPECT_NEAR(m.consumA[234], 1600000, 1e-8);
    // Both grids hold 235 points, so one loop covers them. Equal neighbours would leave an
    // interval of width 0, which interpolation cannot divide by.
    for (int i = 0; i + 1 < kCashPoints; ++i) {
        ASSERT_LT(m.xA[i], m.xA[i + 1]);
        ASSERT_LT(m.consumA[i], m.consumA[i + 1]);
    }
    for (int s = 0; s < kIncomePoints; ++s) EXPECT_EQ(m.incomeA[s], s * 0.25);
    EXPECT_EQ(m.hsA[0], 0);
    EXPECT_EQ(m.hsA[1], 1);
}

TEST(K20Profiles, FromCoefficients) {
    Files f = testing::demoFiles();
    // Zero coefficients make the logit 0 and the two-period survival probability 0.5, so one
    // period must give sqrt(0.5).
    for (double& v : f.at("mortprfs.fmt").data) v = 0;
    auto m = testing::prepareModel(f);
    const auto& yprof = f.at("yprof.fmt").data;
    const auto& y_pi = f.at("y_pi.fmt").data;
    const auto& mnlnmxs = f.at("mnlnmxs.fmt").data;
    const auto& mxpicoef = f.at("mxpicoef.fmt").data;
    const auto& stdlnmxs = f.at("stdlnmxs.fmt").data;
    for (int t : {0, 17, 32})
        for (int g = 0; g < 2; ++g) {
            // Coefficient rows alternate the sexes within a period, and each row has a linear and
            // a squared term. For t = 17 and g = 1, r is 35 and the income terms are y_pi[70] and
            // y_pi[71].
            const int r = 2 * t + g;
            EXPECT_EQ(m->incomeProfile(g, 0, t), std::exp(yprof[r]));  // no permanent-income term at rank 0
            EXPECT_EQ(m->survivalProfile(g, t, 1, 0), std::sqrt(0.5));
            const double pi = 0.75;
            // The sum is compared with ==, so its order matters: adding the same terms in another
            // order can change the last bit.
            EXPECT_EQ(m->incomeProfile(g, 3, t), std::exp(y_pi[2 * r] * pi + yprof[r] + y_pi[2 * r + 1] * (pi * pi)));
            for (int h = 0; h < 2; ++h) {
                const int e = 2 * r + h;
                EXPECT_EQ(m->hcLogMean(g, h, t, 3), mxpicoef[2 * r] * pi + mnlnmxs[e] + mxpicoef[2 * r + 1] * (pi * pi));
                // The variance terms follow the mean terms, which take 33 periods * 2 sexes * 2
                // terms = 132 elements. They are added to the squared deviation before the root is
                // taken.
                EXPECT_EQ(m->hcLogSigma(g, h, t, 3),
                          std::sqrt(stdlnmxs[e] * stdlnmxs[e] + mxpicoef[132 + 2 * r] * pi +
                                    mxpicoef[132 + 2 * r + 1] * (pi * pi)));
            }
            for (int s = 0; s < 5; ++s)
                for (int h = 0; h < 2; ++h) {
                    const double p0 = m->healthTransition(g, t, s, h, 0), p1 = m->healthTransition(g, t, s, h, 1);
                    EXPECT_EQ(p1, 1 - p0);
                    EXPECT_GT(p0, 0);
                    EXPECT_LT(p0, 1);
                }
            // Two steps of the one-period chain give back the two-period logits.
            const double a = m->healthTransition(g, t, 2, 0, 0), b = m->healthTransition(g, t, 2, 1, 1);
            const auto& hs = f.at("hsprobs.fmt").data;
            const auto& hp = f.at("heal_pi.fmt").data;
            // Rank index 2 is permanent income 0.5, hence the factors 0.5 and 0.25.
            const double L0 = kestrune::logistic(hp[2 * r] * 0.5 + hs[2 * r] + hp[2 * r + 1] * 0.25);
            // State 0 two periods on is reached by staying twice or by leaving and coming back.
            // With a = 0.8 and b = 0.6 that is 0.64 + 0.2 * 0.4 = 0.72.
            EXPECT_NEAR(a * a + (1 - a) * (1 - b), L0, 1e-12);
        }
    for (int g = 0; g < 2; ++g)
        for (int s = 0; s < 5; ++s) {
            // Column 33 lies past the last model period, 32, and holds fixed values: income 1,
            // medical-cost moments 0.
            EXPECT_EQ(m->incomeProfile(g, s, 33), 1);
            for (int h = 0; h < 2; ++h) {
                EXPECT_EQ(m->hcLogMean(g, h, 33, s), 0);
                EXPECT_EQ(m->hcLogSigma(g, h, 33, s), 0);
            }
        }
}

TEST(K20Profiles, Switches) {
    Files f = testing::demoFiles();
    testing::setSwitch(f, 0, 0);  // mortality
    testing::setSwitch(f, 2, 0);  // income
    testing::setSwitch(f, 3, 0);  // medical-cost moments
    testing::setSwitch(f, 4, 0);  // tax
    auto m = testing::prepareModel(f);
    for (int g = 0; g < 2; ++g)
        for (int s = 0; s < 5; ++s) {
            for (int t = 0; t < 33; ++t) {
                EXPECT_EQ(m->incomeProfile(g, s, t), 0);
                for (int h = 0; h < 2; ++h) {
                    EXPECT_EQ(m->hcLogMean(g, h, t, s), 0);
                    EXPECT_EQ(m->hcLogSigma(g, h, t, s), 0);
                    if (t < 32) {
                        EXPECT_EQ(m->survivalProfile(g, t, h, s), 1);
                    }
                }
            }
            EXPECT_EQ(m->incomeProfile(g, s, 33), 1);
            EXPECT_LT(m->survivalProfile(g, 32, 0, s), 1);  // the last period keeps its computed value
        }
    for (double r : m->tax.rates) EXPECT_EQ(r, 0);
    EXPECT_EQ(kestrune::afterTaxIncome(m->tax, 100000), 100000);
    // With zero rates nothing is taken below a threshold, so the bases must equal the thresholds.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m->tax.bases[k], m->tax.thresholds[k]);
}

TEST(K20Profiles, PeriodCountOtherThan33) {
    Files f = testing::demoFiles();
    // A count just short of a whole number still counts as that number, so 32.99995 gives 33
    // periods; 32.9 below gives 32.
    f.at("agevec.fmt").data[2] = 32.99995;
    auto same = testing::prepareModel(f);
    EXPECT_TRUE(periodCountMatches(same->par));

    // 32 periods: the run's message, and the variance terms read from element 128 on.
    f.at("agevec.fmt").data[2] = 32.9;
    ::testing::internal::CaptureStdout();
    auto shifted = testing::prepareModel(f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // the library prints nothing
    EXPECT_FALSE(periodCountMatches(shifted->par));
    const auto& std0 = f.at("stdlnmxs.fmt").data;
    const auto& mx = f.at("mxpicoef.fmt").data;
    const double pi = 0.5;
    // The start of the variance terms follows the period count: 4 * 32 = 128 here, against 4 * 33
    // = 132 in the usual case.
    EXPECT_EQ(shifted->hcLogSigma(0, 0, 0, 2), std::sqrt(std0[0] * std0[0] + mx[128] * pi + mx[129] * (pi * pi)));
}

TEST(K20Preferences, UtilityTable) {
    Model m;
    m.par.eMin = 2000;
    makeGrids(m);
    m.par.nu = 1;
    m.par.delta = -0.3;
    buildUtilityTable(m);
    // nu = 1 takes the logarithm, since the power form would divide by 1 - nu = 0. Health state 1
    // scales utility by 1 + delta, here 0.7, and state 0 leaves it alone.
    for (int j : {0, 50, 234}) {
        EXPECT_EQ(m.utilityTable(0, j), std::log(m.consumA[j]));
        EXPECT_EQ(m.utilityTable(1, j), std::log(m.consumA[j]) * 0.7);
    }
    m.par.nu = 2;
    m.par.delta = 0.5;
    buildUtilityTable(m);
    for (int j : {0, 50, 234}) {
        // With nu = 2 the power form is c^-1 / -1, so delta 0.5 gives -1.5 / c.
        EXPECT_DOUBLE_EQ(m.utilityTable(1, j), -1.5 / m.consumA[j]);
        EXPECT_DOUBLE_EQ(m.utilityTable(0, j), -1 / m.consumA[j]);
    }
    m.par.nu = 3.8;
    m.par.delta = 0;
    buildUtilityTable(m);
    for (int j = 0; j < kConsumptionPoints; ++j) {
        ASSERT_EQ(m.utilityTable(0, j), m.utilityTable(1, j));
        // The factor 1.0 stands where the health factor goes, before the division.
        ASSERT_EQ(m.utilityTable(0, j), std::pow(m.consumA[j], 1 - m.par.nu) * 1.0 / (1 - m.par.nu));
    }
    EXPECT_EQ(power(3.1, 2), 3.1 * 3.1);
}

TEST(K20Preferences, BequestTable) {
    Files f = testing::demoFiles();
    auto m = testing::prepareModel(f);
    // Row 0: only consumption eMin is affordable, leaving nothing.
    EXPECT_EQ(m->bequestTable(0, 0), kestrune::bequestUtility(m->beq, 0));
    // In row 0 the second consumption point already exceeds cash on hand, and pairs that cannot be
    // afforded hold 0.
    EXPECT_EQ(m->bequestTable(0, 1), 0);
    for (int i = 0; i < kCashPoints; ++i)
        for (int j = 0; j < kConsumptionPoints; ++j) {
            const double saved = m->xA[i] - m->consumA[j];
            if (saved >= 0)
                ASSERT_EQ(m->bequestTable(i, j),
                          kestrune::bequestUtility(m->beq, kestrune::netBequest(m->beq, saved)));
            else
                ASSERT_EQ(m->bequestTable(i, j), 0);
        }
    // Above the exemption the estate is taxed.
    const int i = 230;
    // Makes sure this row reaches the taxed case. With savings 1000, exemption 600 and rate 0.15
    // the net estate would be 0.85 * 400 + 600 = 940.
    EXPECT_GT(m->xA[i] - m->consumA[0], m->par.exBeq);
    EXPECT_EQ(m->bequestTable(i, 0),
              kestrune::bequestUtility(m->beq, (1 - m->par.tauBeq) * (m->xA[i] - m->consumA[0] - m->par.exBeq) +
                                                   m->par.exBeq));

    testing::setSwitch(f, 8, 0);
    auto none = testing::prepareModel(f);
    for (int i2 = 0; i2 < kCashPoints; ++i2)
        for (int j = 0; j < kConsumptionPoints; ++j) ASSERT_EQ(none->bequestTable(i2, j), 0);
}

TEST(K20Shocks, DiscretisedAndSwitchedOff) {
    Files f = testing::demoFiles();
    auto on = testing::prepareModel(f);
    const Shocks& s = on->shocks;
    for (int i = 0; i < 4; ++i) {
        // The eight nodes mirror each other around 0, so node i pairs with node 7 - i.
        EXPECT_EQ(s.zetaNodes[i], -s.zetaNodes[7 - i]);
        EXPECT_EQ(s.xiNodes[i], -s.xiNodes[7 - i]);
    }
    for (int z = 0; z < 8; ++z) {
        // Eight outcomes need nine cumulative bounds, so the row for shock z starts at z * 9 and
        // runs from 0 to 1.
        EXPECT_EQ(s.zetaCdf[z * 9], 0);
        EXPECT_NEAR(s.zetaCdf[z * 9 + 8], 1, 1e-12);
    }
    EXPECT_NEAR(s.zetaStatCdf[8], 1, 1e-9);
    EXPECT_NEAR(s.xiCdf[8], 1, 1e-12);
    // The two nodes lie one standard deviation, 0.05, either side of the mean 0.02. The factor
    // just below 1 is sqrt(2) times 0.7071067811, a node kept to ten digits.
    EXPECT_NEAR(s.rorNodes[0], 0.02 - 0.05 * 0.9999999998776, 1e-15);
    EXPECT_NEAR(s.rorNodes[1], 0.02 + 0.05 * 0.9999999998776, 1e-15);
    EXPECT_EQ(s.rorTrans[0], 0.5);
    EXPECT_EQ(s.rorTrans[1], 0.5);

    for (int k : {5, 6}) testing::setSwitch(f, k, 0);
    auto off = testing::prepareModel(f);
    for (int j = 0; j <= 8; ++j) {
        // Switched off, the nodes are 0 but the eight outcomes keep equal chances, so a draw still
        // finds an index. Multiples of 0.125 are exact in binary, which allows ==.
        EXPECT_EQ(off->shocks.zetaStatCdf[j], 0.125 * j);
        EXPECT_EQ(off->shocks.xiCdf[j], 0.125 * j);
        for (int z = 0; z < 8; ++z) EXPECT_EQ(off->shocks.zetaCdf[z * 9 + j], 0.125 * j);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(off->shocks.zetaNodes[i], 0);
        EXPECT_EQ(off->shocks.xiNodes[i], 0);
    }
}

TEST(K20Shocks, PersistentShockWithoutPersistence) {
    // rho = 0: every row of the persistent shock's chain is filled.
    Files f = testing::demoFiles();
    f.at("medexvec.fmt").data[0] = 0;
    auto m = testing::prepareModel(f);
    // Without persistence the next shock does not depend on the present one, so each row must
    // equal row 0 bit for bit.
    for (int z = 0; z < 8; ++z)
        for (int j = 0; j <= 8; ++j) EXPECT_EQ(m->shocks.zetaCdf[z * 9 + j], m->shocks.zetaCdf[j]);
    EXPECT_NEAR(m->shocks.zetaCdf[7 * 9 + 8], 1, 1e-12);
}

TEST(K20Shocks, ReturnsBySwitch) {
    // Switch 0 replaces the returns by the mean in both places, 1 keeps the shocks in both, and 2
    // hides them from the solver's nodes but leaves them in the simulated returns. The expected
    // values are written as sums so that they round as the code's do.
    struct Case {
        int switchRor;
        bool solverNodesAtMean;
        double returns[3];
    } cases[] = {{0, true, {0.03, 0.03, 0.03}}, {1, false, {-0.1 + 0.03, 0 + 0.03, 0.05 + 0.03}},
                 {2, true, {-0.1 + 0.03, 0 + 0.03, 0.05 + 0.03}}};
    for (const Case& c : cases) {
        Files f = testing::demoFiles();
        f.at("asstvec.fmt").data[3] = 0.03;
        testing::setSwitch(f, 7, c.switchRor);
        auto m = testing::prepareModel(f);
        EXPECT_EQ(m->shocks.rorNodes[0] == 0.03 && m->shocks.rorNodes[1] == 0.03, c.solverNodesAtMean);
        EXPECT_EQ(m->shocks.rorTrans[0], 0.5);
        double r[3] = {-0.1, 0, 0.05};
        makeReturns(*m, r, 3);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(r[t], c.returns[t]) << "switchRor " << c.switchRor << " t " << t;
    }
}

}  // namespace
}  // namespace kestrune20

namespace kestrune20 {
namespace {

// The committed demo set is what the generator makes with its defaults.
TEST(K20DemoInputs, CommittedSetIsTheGeneratorsOutput) {
    const auto files = makeDemoInputs(DemoOptions{});
    EXPECT_EQ(files.size(), 25u);
    kestrune::testing::TempDir dir;
    for (const auto& [name, m] : files) {
        const std::string made = dir.file(name);
        kestrune::saveMatrix(made, m.rows, m.cols, m.data.data());
        // Whole files are compared, header included, so a change to the generator's defaults or to
        // the file format means writing the committed set again.
        EXPECT_EQ(kestrune::testing::readBytes(made),
                  kestrune::testing::readBytes(std::string(KESTRUNE20_EXAMPLES) + "/" + name))
            << name;
    }
}

}  // namespace
}  // namespace kestrune20
