// Unit tests of the phases whose numbers are fixed: parameter conversion and
// logs, grids, preferences, profiles and shocks.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "formats/whole_number.h"
#include "base/errors.h"
#include "kestrune45/preferences.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

// Small inputs with known answers drive the setup phases one at a time, and the tests compare the
// resulting fields and the text of the files written. Results are compared exactly where the test
// can repeat the same arithmetic, and within a tolerance where rounding or bisection enters. The
// parameter tests start from this valid default set and change single slots through unpack; the
// profile tests do the same with Coefficients, profileModel and build. Order matters in the shock
// tests: the moments are filled first, then the shocks are discretised, and buildMuM comes last.
struct ParameterVectors {
    std::vector<double> prefvec{0.03, 0.95, 3.0, 2.5, 40.0, 50000.0};
    std::vector<double> asstvec{3000.0, 0.15, 675000.0, 0.02};
    // The third and fourth entries are variances: 0.04 and 0.25 reach the log as deviations 0.2
    // and 0.5.
    std::vector<double> medexvec{0.9, 0, 0.04, 0.25, 0};
    // The head count falls just short of 500 on purpose, so unpacking has to go through the
    // tolerant conversion; plain truncation would give 499.
    std::vector<double> simvec{499.99995, 10};
    // First age, last age and number of periods, which agree here: 102 - 70 + 1 = 33.
    std::vector<double> agevec{70, 102, 33};
    std::vector<double> swchvec{1, 0, 1, 1, 1, 1, 1, 0, 1, 0.5, 1};
};

// Unpacks v into model and returns the parameter log's text.
std::string unpack(Model& model, const ParameterVectors& v) {
    TempDir dir;
    kestrune::TextWriter log(dir.file("log.txt"));
    unpackParameters(model, v.prefvec.data(), v.asstvec.data(), v.medexvec.data(), v.simvec.data(),
                     v.agevec.data(), v.swchvec.data());
    writeParameterLog(model, log);
    // The writer is committed before the file is read back.
    log.commit();
    return kestrune::testing::readText(dir.file("log.txt"));
}

}  // namespace

TEST(Parameters, IntegerConversion) {
    // The first two cases bracket the tolerance: a shortfall of 0.00005 is carried up to the next
    // integer, one of 0.0002 is not. Negative values go down, not toward zero, and NaN or a value
    // beyond int's range gives INT_MIN.
    const struct {
        double v;
        int floored;
    } cases[] = {{0.99995, 1}, {0.9998, 0}, {499.99995, 500}, {-0.5, -1}, {2.0, 2}, {-3.0, -3},
                 {std::numeric_limits<double>::quiet_NaN(), INT_MIN}, {1e300, INT_MIN}, {-1e300, INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(kestrune::storedInt(c.v), c.floored) << c.v;
    // Unlike storedInt, this cuts toward zero and has no tolerance: -1.99 gives -1, not -2.
    EXPECT_EQ(truncToInt(0.5), 0);
    EXPECT_EQ(truncToInt(1.99), 1);
    EXPECT_EQ(truncToInt(-1.99), -1);
}

TEST(Parameters, UnpackRulesAndLog) {
    ParameterVectors v;
    Model m;
    const std::string log = unpack(m, v);
    EXPECT_EQ(m.par.numSim, 500);
    EXPECT_EQ(m.par.numSimPeriods, 10);
    EXPECT_EQ(m.par.beta, 0.95);
    EXPECT_EQ(m.par.sigma_epsilon, 0.2);
    EXPECT_EQ(m.par.switchCMin, 0.5);  // not rounded
    EXPECT_EQ(m.par.nuOverOmega, 3.0 / 2.5);
    // The floor is the utility of consumption and medical care both at eMin with weight 1. The
    // exponents are 1 - nu = -2 and 1 - omega = -1.5, each also the divisor, so the level is
    // negative and its absolute value is the negation.
    EXPECT_EQ(m.par.uFloor, std::pow(3000.0, -2.0) / -2.0 + std::pow(3000.0, -1.5) / -1.5);
    EXPECT_EQ(m.par.uFloorAbs, -m.par.uFloor);
    EXPECT_EQ(m.beq.phi0, 40.0);
    EXPECT_EQ(m.beq.K0, 50000.0);
    EXPECT_EQ(m.beq.exBeq, 675000.0);
    EXPECT_EQ(m.beq.nu, 3.0);
    // switchCMin appears three times: twice in full as 0.500000 and, after switchFloor, once cut
    // to an integer, where 0.5 shows as 0.
    EXPECT_EQ(log,
              "delta: 0.030000\nbeta: 0.950000\nnu: 3.000000\nomega: 2.500000\neMin: 3000.000000\n"
              "tauBeq: 0.150000\nexBeq: 675000.000000\nmu_r: 0.020000\nrhoHC: 0.900000\nsigma_epsilon: 0.200000\n"
              "sigma_xi: 0.500000\nphi0: 40.000000\nK0: 50000.000000\n"
              "switchMor: 1\nswitchBeta: 0\nswitchY: 1\nswitchPrefShifter: 1\nswitchTax: 1\n"
              "switchZeta: 1\nswitchXi: 1\nswitchBeq: 1\n"
              "switchCMin: 0.500000\nswitchCMin: 0.500000\n"
              "switchFloor: 1\nswitchCMin: 0\n");

    ParameterVectors w;
    w.swchvec[1] = 1;     // beta = 1
    w.swchvec[8] = 2;     // twice the bequest weight
    w.swchvec[9] = 2.7;   // logged truncated as 2
    w.prefvec[2] = 1;     // nu
    w.prefvec[3] = 2;     // omega
    Model m2;
    const std::string log2 = unpack(m2, w);
    EXPECT_EQ(m2.par.beta, 1.0);
    EXPECT_NE(log2.find("beta: 1.000000\n"), std::string::npos);
    // The switch multiplies the weight: 40 * 2 = 80 here, and 40 * 0 = 0 in the third model below.
    EXPECT_EQ(m2.par.phi0, 80.0);
    EXPECT_EQ(m2.par.nuOverOmega, 0.5);
    EXPECT_NE(log2.find("switchFloor: 1\nswitchCMin: 2\n"), std::string::npos);

    w.swchvec[1] = 2;  // only exactly 1 replaces beta
    w.swchvec[8] = 0;
    Model m3;
    unpack(m3, w);
    EXPECT_EQ(m3.par.beta, 0.95);
    EXPECT_EQ(m3.par.phi0, 0.0);
}

TEST(Parameters, ZeroCurvatureEndsTheRunBeforeAnyLog) {
    // Slots 2 and 3 of prefvec are nu and omega. The exception comes out of unpackParameters
    // itself, so writeParameterLog is never reached.
    for (int which : {2, 3}) {
        ParameterVectors v;
        v.prefvec[which] = 0;
        Model m;
        ::testing::internal::CaptureStdout();
        try {
            unpackParameters(m, v.prefvec.data(), v.asstvec.data(), v.medexvec.data(), v.simvec.data(),
                             v.agevec.data(), v.swchvec.data());
            ADD_FAILURE() << "no exit";
        } catch (const kestrune::RunExit& e) {
            EXPECT_EQ(e.status, 1);
            // The program prints this on standard output; the library prints nothing.
            EXPECT_STREQ(e.what(), which == 2 ? "getUtility(): passed nu==0, exiting.\n"
                                              : "getUtility(): passed omega==0, exiting.\n");
        }
        // Fetching the text also ends the capture, which has to happen in each pass because gtest
        // allows one stdout capture at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

TEST(Parameters, EchoFileLayout) {
    Model m;
    unpack(m, ParameterVectors{});
    TempDir dir;
    writeParameterEcho(m, kestrune::RunOutput(dir.path(), ""));
    // Six dimensions come first, then eMin, delta, beta, nu, omega, phi0, K0 and mu_r. The widths
    // are part of the layout: the first integer takes five columns, the other five take six.
    EXPECT_EQ(kestrune::testing::readText(dir.file("parameter.txt")),
              "    5\n    33\n     2\n     8\n     8\n   200\n  3000.00000000\n 0.03000000\n 0.95000000\n"
              " 3.00000000\n 2.50000000\n 40.00000000\n 50000.00000000\n 0.02000000\n");
    // Another solver adds one last line; every earlier line stays.
    const std::string exact = kestrune::testing::readText(dir.file("parameter.txt"));
    // This writes the same file again, and the expected text holds the earlier lines once, so the
    // second write replaces the first.
    writeParameterEcho(m, kestrune::RunOutput(dir.path(), ""), kestrune::SolverKind::continuous);
    EXPECT_EQ(kestrune::testing::readText(dir.file("parameter.txt")), exact + "solver: continuous\n");
}

TEST(Grids, PointsFilesAndLog) {
    Model m;
    TempDir dir;
    kestrune::TextWriter log(dir.file("log.txt"));
    makeGrids(m, kGridLambda);
    writeGridFiles(m, kestrune::RunOutput(dir.path(), ""));
    writeDimensionRecord(log);
    log.commit();
    EXPECT_EQ(m.aA[0], 0.0);
    // The points are squares of equal steps in the root: (sqrt(2000000) / 199)^2 = 50.504, and the
    // next point is four times that, 202.015.
    EXPECT_NEAR(m.aA[1], 50.504, 5e-4);
    EXPECT_NEAR(m.aA[2], 202.015, 5e-4);
    EXPECT_NEAR(m.aA[100], 505037.75, 5e-3);
    // The top point gets a tolerance because 199 rounded additions need not land exactly on the
    // maximum.
    EXPECT_NEAR(m.aA[199], 2000000.0, 1e-6);
    for (int i = 1; i < kAssetPoints; ++i) EXPECT_LT(m.aA[i - 1], m.aA[i]);
    // The running sum: each point is the square of the accumulated step.
    double x = 0;
    const double step = std::pow(2000000.0, 0.5) / 199;
    // Computing i * step instead would round differently and break the exact comparison.
    for (int i = 0; i < kAssetPoints; ++i, x += step) EXPECT_EQ(m.aA[i], x * x) << i;

    const auto aLines = k45test::lines(kestrune::testing::readText(dir.file("aA.txt")));
    // An assertion, not an expectation, since the lines below index up to entry 199.
    ASSERT_EQ(aLines.size(), 200u);
    EXPECT_EQ(aLines[0], "     0.000");
    EXPECT_EQ(aLines[1], "    50.504");
    EXPECT_EQ(aLines[2], "   202.015");
    EXPECT_EQ(aLines[199], "2000000.000");
    EXPECT_EQ(kestrune::testing::readText(dir.file("incomeA.txt")),
              "     0.000\n     0.250\n     0.500\n     0.750\n     1.000\n");
    EXPECT_EQ(kestrune::testing::readText(dir.file("hsA.txt")), "     0.000\n     1.000\n");
    EXPECT_EQ(kestrune::testing::readText(dir.file("log.txt")),
              "AMIN: 0\nAMAX: 2000000\nADIM: 200\nLAMBDA: 2\nIDIM: 5\nHSDIM: 2\nTDIMS: 33\nZETADIM: 8\nXIDIM: 8\n");
}

TEST(Preferences, UtilityValues) {
    Parameters p;
    p.nu = 2;
    p.omega = 3;
    // Consumption and medical care of 1 leave just the divisors: -1 - 0.35 = -1.35.
    EXPECT_DOUBLE_EQ(getUtility(p, 1, 1, 0.7), 1.0 / (1 - 2) + 0.7 / (1 - 3));
    // Consumption gives 2^-1 / -1 = -0.5 and medical care 0.5 * 1 / -2 = -0.25; these are exact in
    // binary, so equality holds.
    EXPECT_EQ(getUtility(p, 2, 1, 0.5), -0.75);
    // At curvature 1 the power form would divide by zero, so logs take over; log 1 = 0 makes the
    // weight of 5 irrelevant.
    p.nu = p.omega = 1;
    EXPECT_EQ(getUtility(p, 1, 1, 5), 0.0);
    EXPECT_EQ(getUtility(p, std::exp(1.0), 1, 5), std::log(std::exp(1.0)));
}

TEST(Preferences, ConsumptionSplitMeetsTheTolerance) {
    Parameters p;
    p.nu = 3;
    p.omega = 2.5;
    p.nuOverOmega = p.nu / p.omega;
    EXPECT_EQ(getConsumption(p, 0.3, 0), 0.0);
    EXPECT_NEAR(getConsumption(p, 0, 12345.0), 12345.0, 12345.0 * 1e-8);
    for (double k : {0.001, 0.02, 0.5, 3.0})
        for (double X : {1.0, 350.0, 7000.0, 2.5e6}) {
            // The result c solves c + k * c^(nu / omega) = X, the second term being medical
            // spending; the error is measured relative to X.
            const double c = getConsumption(p, k, X);
            const double o = k * std::pow(c, p.nuOverOmega);
            EXPECT_LE(std::fabs(c + o - X) / X, 1e-8) << k << " " << X;
        }
    // Spending that does not rise with consumption never meets the
    // tolerance; the bisection stops at its fixed point instead of hanging.
    const double stuck = getConsumption(p, -0.001, 80000.0);
    // Even c = 80000 gives a total of only about 80000 - 765 = 79235, so the search is pushed to
    // its upper end, which is X itself.
    EXPECT_GT(stuck, 79999.0);
    EXPECT_LE(stuck, 80000.0);

    p.omega = 3;
    p.nuOverOmega = 1;
    // With exponent 1 the equation is linear and has a closed form: k = 1 splits 9000 into 4500
    // and 4500.
    for (double k : {0.1, 1.0, 4.0}) EXPECT_NEAR(getConsumption(p, k, 9000.0), 9000.0 / (1 + k), 9000.0 * 2e-8);
}

TEST(Preferences, FloorSpending) {
    Parameters p;
    p.nu = 3;
    p.omega = 2.5;
    p.nuOverOmega = p.nu / p.omega;
    p.eMin = 3000;
    p.switchFloor = 0;
    // With the switch off the floor is a spending amount, eMin, whatever the two other arguments
    // are.
    for (double q : {0.2, 0.6})
        for (double mu : {1e-4, 1.0}) EXPECT_EQ(getFloorSpending(p, q, mu), 3000.0);

    // With nu = omega the floor split at q = 1, mu = 1 is c = m = eMin.
    p.switchFloor = 1;
    p.omega = 3;
    p.nuOverOmega = 1;
    // The floor is now a utility level, so it has to be recomputed after eMin and the curvatures
    // are set; buying 3000 of each good costs 6000.
    p.uFloor = getUtility(p, p.eMin, p.eMin, 1);
    p.uFloorAbs = std::sqrt(p.uFloor * p.uFloor);
    EXPECT_NEAR(getFloorSpending(p, 1, 1), 6000.0, 6000.0 * 1e-8);

    // Zero curvature is refused before the parallel loops that use the floor
    // spending, with the message the program prints.
    p.omega = 0;
    try {
        requireCurvatures(p);
        ADD_FAILURE() << "no exit";
    } catch (const kestrune::RunExit& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_STREQ(e.what(), "getUtility(): passed omega==0, exiting.\n");
    }
}

namespace {

// A coefficient set with known transforms: income exp(9) at rank 0, two-period
// health staying probabilities 0.83 (state 0) and 0.66 (state 1), survival
// logit 0, medical-need mean -8 and base deviation 0.5.
struct Coefficients {
    // The lengths follow the layout: 132 is 33 ages * 2 sexes * 2 health states, 66 drops health,
    // and mupicoef holds two blocks of 132.
    std::vector<double> agevec{70, 102, 33}, mu_mean = std::vector<double>(132, -8.0),
                        mu_stdev = std::vector<double>(132, 0.5), mupicoef = std::vector<double>(264, 0.0),
                        qcoefs = std::vector<double>(132), mortprfs = std::vector<double>(132, 0.0),
                        mort_pi = std::vector<double>(132, 0.0), hsprobs = std::vector<double>(132),
                        heal_pi = std::vector<double>(132, 0.0), yprof = std::vector<double>(66, 9.0),
                        y_pi = std::vector<double>(132, 0.0);
    Coefficients() {
        for (int e = 0; e < 132; ++e) {
            // Each entry differs, so a wrong index in the qM layout shows up as a wrong value.
            qcoefs[e] = 0.2 + 0.001 * e;
            // Both logits give the chance of being in state 0 two periods on; from state 1 that is
            // 0.34, which leaves 0.66 for staying.
            hsprobs[e] = (e % 2 == 0) ? std::log(0.83 / 0.17) : std::log(0.34 / 0.66);
        }
        for (int k = 0; k < 132; k += 2) {
            // Each pair holds the coefficients on income rank and on its square, so rank 1 adds
            // 1.5 - 0.2 = 1.3 to log income.
            y_pi[k] = 1.5;
            y_pi[k + 1] = -0.2;
        }
    }
    // The view holds bare pointers into these vectors, so this object has to outlive it; the order
    // of the entries is what ties each vector to its role.
    ProfileCoefficients view() const {
        return {agevec.data(), mu_mean.data(), mu_stdev.data(), mupicoef.data(), qcoefs.data(), mortprfs.data(),
                mort_pi.data(), hsprobs.data(), heal_pi.data(), yprof.data(), y_pi.data()};
    }
};

Model profileModel(int switchMor = 1, int switchY = 1, int switchTax = 1) {
    Model m;
    // The ranks 0, 0.25, 0.5, 0.75 and 1 are set by hand because these tests never call makeGrids.
    for (int s = 0; s < kIncomePoints; ++s) m.incomeA[s] = s / 4.0;
    m.par.switchMor = switchMor;
    m.par.switchY = switchY;
    m.par.switchTax = switchTax;
    return m;
}

// Returns the text of the timespan check, which is empty when the period count fits the model's
// ages.
std::string build(Model& m, const Coefficients& c) {
    TempDir dir;
    kestrune::TextWriter errors(dir.file("err.txt"));
    writeTimespanCheck(c.view().agevec, errors);
    buildProfiles(m, c.view());
    errors.commit();
    return kestrune::testing::readText(dir.file("err.txt"));
}

}  // namespace

TEST(Profiles, TransformsAndLayout) {
    Coefficients c;
    Model m = profileModel();
    EXPECT_EQ(build(m, c), "");
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t) {
            EXPECT_EQ(m.incomeProfile(g, 0, t), std::exp(9.0));
            // The terms are added in this order because another order could round differently and
            // fail the exact comparison.
            EXPECT_EQ(m.incomeProfile(g, 4, t), std::exp(1.5 * 1.0 + 9.0 + -0.2 * 1.0));
            for (int h = 0; h < kHealthStates; ++h) {
                EXPECT_EQ(m.qM(g, t, h), c.qcoefs[4 * t + 2 * g + h]);
                for (int s = 0; s < kIncomePoints; ++s) {
                    // A logit of 0 is a two-period survival of 0.5, and its square root is the
                    // one-period rate.
                    EXPECT_NEAR(m.survivalProfile(g, t, h, s), 0.70710678118654752, 1e-15);
                    const double p0 = m.healthTransition(g, t, s, h, 0);
                    const double p1 = m.healthTransition(g, t, s, h, 1);
                    EXPECT_NEAR(p0 + p1, 1.0, 1e-15);
                    // Applying the one-period chain twice gives back the inputs: 0.9 * 0.9 + 0.1 *
                    // 0.2 = 0.83 and 0.2 * 0.1 + 0.8 * 0.8 = 0.66.
                    EXPECT_NEAR(p0, h == 0 ? 0.9 : 0.2, 1e-12);  // one-period chain 0.9 / 0.8
                    EXPECT_EQ(m.muMean(g, t, s, h), -8.0);
                    EXPECT_EQ(m.muStdev(g, t, s, h), 0.5);
                }
            }
        }
}

TEST(Profiles, PeriodCountPlacesTheVarianceCoefficients) {
    Coefficients c;
    // Within the conversion's tolerance, so it still counts as 33 and nothing is reported.
    c.agevec[2] = 32.99995;
    Model m = profileModel();
    EXPECT_EQ(build(m, c), "");

    c.agevec[2] = 32.9;  // T = 32: reported, and the variance terms start at 128
    for (int k = 128; k < 264; ++k) c.mupicoef[k] = (k % 2 == 0) ? 0.11 : 0.05;
    Model m2 = profileModel();
    EXPECT_EQ(build(m2, c), "Incompatible timespans!!! \n");
    const int g = 1, t = 0, s = 4, h = 0;  // rank 1: both terms enter in full
    // The terms add to the variance, not the deviation: 0.25 + 0.11 + 0.05 = 0.41, whose root is
    // about 0.640.
    EXPECT_EQ(m2.muStdev(g, t, s, h), std::sqrt(0.5 * 0.5 + 0.11 * 1.0 + 0.05 * 1.0));
}

TEST(Profiles, Switches) {
    Coefficients c;
    Model m = profileModel(/*switchMor=*/0, /*switchY=*/0, /*switchTax=*/0);
    build(m, c);
    for (double v : m.incomeProfile) EXPECT_EQ(v, 0.0);
    for (double r : m.tax.rates) EXPECT_EQ(r, 0.0);
    for (int g = 0; g < kSexes; ++g)
        for (int h = 0; h < kHealthStates; ++h)
            for (int s = 0; s < kIncomePoints; ++s) {
                // Switching mortality off makes survival certain up to the last age, which keeps
                // its own rate of about 0.707.
                for (int t = 0; t < kLastAge; ++t) EXPECT_EQ(m.survivalProfile(g, t, h, s), 1.0);
                EXPECT_NEAR(m.survivalProfile(g, kLastAge, h, s), 0.70710678118654752, 1e-15);
            }
}

TEST(Shocks, DegenerateAndSwitchedOff) {
    Model m;
    m.par.switchZeta = 2;  // anything but 1 is off
    m.par.switchXi = 0;
    m.par.switchPrefShifter = 1;
    for (std::size_t i = 0; i < MomentTable::size(); ++i) {
        // A different mean in each cell lets the buildMuM check below catch a misplaced index.
        m.muMean[i] = -7.0 + 0.001 * static_cast<double>(i);
        m.muStdev[i] = 0.6;
    }
    TempDir dir;
    discretiseShocks(m);
    writeShockFiles(m, kestrune::RunOutput(dir.path(), ""));
    // A shock that is off has eight equally likely nodes. The cumulative rows have nine entries,
    // from 0 to 1 in steps of 0.125, so their stride is one more than that of the transition rows.
    for (int j = 0; j <= kZetaNodes; ++j) {
        EXPECT_EQ(m.zetaStatCdf[j], 0.125 * j);
        EXPECT_EQ(m.xiCdf[j], 0.125 * j);
        for (int i = 0; i < kZetaNodes; ++i) EXPECT_EQ(m.zetaCdf[i * (kZetaNodes + 1) + j], 0.125 * j);
    }
    std::string row;
    // Each matrix field is 16 characters with its trailing space; the single-column files further
    // down have no such space.
    for (int j = 0; j < kZetaNodes; ++j) row += "        0.12500 ";
    std::string matrix;
    for (int i = 0; i < kZetaNodes; ++i) matrix += row + "\n";
    EXPECT_EQ(kestrune::testing::readText(dir.file("zetaProbM.txt")), matrix);
    std::string column;
    for (int i = 0; i < kXiNodes; ++i) column += "        0.00000\n";
    EXPECT_EQ(kestrune::testing::readText(dir.file("xiA.txt")), column);
    EXPECT_EQ(kestrune::testing::readText(dir.file("zetaA.txt")), column);

    // All nodes are zero, so the deviation of 0.6 drops out and just the exponential of the mean
    // remains.
    buildMuM(m);
    for (int iz = 0; iz < kZetaNodes; ++iz)
        for (int ix = 0; ix < kXiNodes; ++ix)
            EXPECT_EQ(m.muM(1, 20, 3, 1, iz, ix), std::exp(m.muMean(1, 20, 3, 1)));
    m.par.switchPrefShifter = 0;
    buildMuM(m);
    // With the shifter off the need is a tiny positive number in every cell, not zero.
    for (double v : m.muM) ASSERT_EQ(v, 1e-20);

    // A transitory shock switched on with no variance: the identity chain.
    Model d;
    d.par.switchXi = 1;
    d.par.sigma_xi = 0;
    discretiseShocks(d);
    for (int i = 0; i < kXiNodes; ++i)
        for (int j = 0; j < kXiNodes; ++j) EXPECT_EQ(d.xiTrans[i * kXiNodes + j], i == j ? 1.0 : 0.0);
    // With no variance all the mass sits on the first node, so the cumulative row jumps from 0 to
    // 1 at once.
    EXPECT_EQ(d.xiCdf[0], 0.0);
    for (int j = 1; j <= kXiNodes; ++j) EXPECT_EQ(d.xiCdf[j], 1.0);
}

TEST(Shocks, PersistentShockFilesFromTheDemoInputs) {
    TempDir io, out;
    k45test::makeDemoInputs(io.path(), 10, 2);
    Model m;
    k45test::buildModel(m, io.path(), out.path());
    discretiseShocks(m);
    writeShockFiles(m, kestrune::RunOutput(out.path(), ""));
    const auto rows = k45test::lines(kestrune::testing::readText(out.file("zetaProbM.txt")));
    ASSERT_EQ(rows.size(), 8u);
    for (const std::string& r : rows) EXPECT_EQ(r.size(), 8u * 16u);
    for (int i = 0; i < kZetaNodes; ++i) {
        double sum = 0;
        for (int j = 0; j < kZetaNodes; ++j) sum += m.zetaTrans[i * kZetaNodes + j];
        EXPECT_NEAR(sum, 1.0, 1e-12);
        // The nodes are symmetric about zero, so node 0 mirrors node 7.
        EXPECT_NEAR(m.zetaNodes[i], -m.zetaNodes[kZetaNodes - 1 - i], 1e-15);
        EXPECT_NEAR(m.zetaCdf[i * (kZetaNodes + 1) + kZetaNodes], 1.0, 1e-12);
    }
    EXPECT_EQ(k45test::lines(kestrune::testing::readText(out.file("xiProbA.txt"))).size(), 8u);
}

TEST(DemoInputs, TheBundledSetIsTheGeneratorsDefaultOutput) {
    TempDir dir;
    // Run without further arguments to get the defaults; a failed run stops the test here, as
    // there would be nothing sound to compare.
    ASSERT_EQ(k45test::runCommand(std::string(KESTRUNE45_DEMO_EXE) + " " + dir.path()), 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        ++files;
        EXPECT_EQ(kestrune::testing::readBytes(entry.path().string()),
                  kestrune::testing::readBytes(std::string(KESTRUNE45_EXAMPLES) + "/" + name))
            << name;
    }
    EXPECT_EQ(files, 26u);  // job.fmt, six parameter vectors, ten coefficient files, nine sample files
}
