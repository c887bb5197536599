// Counterfactuals on a toy model whose moments have a closed form: the
// effects and their delta-method standard errors against the derivative
// worked out by hand, the draws' standard errors against the delta method's
// on a linear toy, moments without cells enough left out, a refused run,
// and each bad policy file refused by name.
#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "estimate/counterfactual.h"
#include "estimate/estimation_record.h"
#include "test_dir.h"
#include "toy_runner.h"

namespace kestrune::estimate {
namespace {

using kestrune::testing::TempDir;
using kestrune::testing::writeText;
using testing::ToyRunner;

const std::vector<std::string> kMoments = {"medianAssets:70-74:1", "medianAssets:75-79:1", "shareOnFloor:70-74:1"};
// m = A (beta, eMin, tauBeq) + b + c beta^2; beta and eMin estimated, tauBeq not.
const std::vector<double> kA = {10, 2, 0, -4, 0.5, 3, 0, -1, 7};
const std::vector<double> kB = {1, 2, 3};
constexpr double kCurvature = 6;

// The toy, its curvature set by the caller.
ToyRunner toy() { return ToyRunner({"beta", "eMin", "tauBeq"}, {0.95, 3.0, 0.15}, kMoments, kA, kB); }

// Policy: beta scaled by s, eMin set to v; its difference is
// d = A0 (s - 1) beta + A1 (v - eMin) + c (s^2 - 1) beta^2, with derivative
// (A0 (s - 1) + 2 c (s^2 - 1) beta, -A1) in (beta, eMin): central
// differences of a quadratic are exact, so the standard error is
// sqrt(g' cov g) to rounding.
TEST(Counterfactual, DeltaMethodGivesTheKnownDerivative) {
    ToyRunner runner = toy();
    runner.curvature = kCurvature;
    const double s = 0.8, v = 2.5, beta = 0.9, eMin = 3.5;
    const Policy policy{"p", {{"beta", s}}, {{"eMin", v}}};
    DenseMatrix cov(2, 2);
    cov(0, 0) = 0.004, cov(0, 1) = cov(1, 0) = -0.001, cov(1, 1) = 0.09;
    CounterfactualRun run;
    run.threads = 2;
    const CounterfactualResult r = runCounterfactual(runner, {"beta", "eMin"}, {beta, eMin}, cov, {policy}, run);
    EXPECT_EQ(r.runs, 2 * 5);
    ASSERT_EQ(r.effects.size(), kMoments.size());
    for (std::size_t j = 0; j < kMoments.size(); ++j) {
        const double a0 = kA[3 * j], a1 = kA[3 * j + 1], a2 = kA[3 * j + 2];
        const double base = a0 * beta + a1 * eMin + a2 * 0.15 + kB[j] + kCurvature * beta * beta;
        const double alt = a0 * s * beta + a1 * v + a2 * 0.15 + kB[j] + kCurvature * s * beta * s * beta;
        const double g0 = a0 * (s - 1) + 2 * kCurvature * (s * s - 1) * beta, g1 = -a1;
        const double se = std::sqrt(g0 * g0 * cov(0, 0) + 2 * g0 * g1 * cov(0, 1) + g1 * g1 * cov(1, 1));
        const Effect& e = r.effects[j];
        EXPECT_EQ(e.policy, "p");
        EXPECT_EQ(e.moment, kMoments[j]);
        EXPECT_DOUBLE_EQ(e.baseline, base);
        EXPECT_DOUBLE_EQ(e.policyValue, alt);
        EXPECT_EQ(e.difference, e.policyValue - e.baseline);  // as written: policy minus baseline
        EXPECT_NEAR(e.stdError, se, 1e-7 * se) << kMoments[j];
    }
}

// The draws' points spread as the estimate's covariance, in antithetic pairs,
// the same for a seed; on a linear toy the draws' standard errors are the
// delta method's to their Monte Carlo error; a covariance that is not one
// (not positive semi-definite) leaves the effects without standard errors.
TEST(Counterfactual, DrawsSpreadAsTheEstimatesCovariance) {
    const std::vector<double> theta = {0.9, 3.5};
    DenseMatrix cov(2, 2);
    cov(0, 0) = 0.004, cov(0, 1) = cov(1, 0) = -0.012, cov(1, 1) = 0.09;  // correlation -0.63
    const int n = 4000;
    const auto points = drawPoints(theta, cov, n, 7);
    ASSERT_EQ(points.size(), 2u * n);
    double s00 = 0, s01 = 0, s11 = 0;
    for (int r = 0; r < n; ++r) {
        const std::vector<double>&up = points[2 * r], &down = points[2 * r + 1];
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(up[i] + down[i], 2 * theta[i], 1e-14) << r;
        const double a = up[0] - theta[0], b = up[1] - theta[1];
        s00 += a * a / n, s01 += a * b / n, s11 += b * b / n;
    }
    EXPECT_NEAR(s00 / cov(0, 0), 1, 0.1);
    EXPECT_NEAR(s11 / cov(1, 1), 1, 0.1);
    EXPECT_NEAR(s01 / std::sqrt(s00 * s11), cov(0, 1) / std::sqrt(cov(0, 0) * cov(1, 1)), 0.05);
    EXPECT_EQ(drawPoints(theta, cov, 3, 7), drawPoints(theta, cov, 3, 7));
    EXPECT_NE(drawPoints(theta, cov, 3, 7), drawPoints(theta, cov, 3, 8));

    ToyRunner runner = toy();  // linear: curvature 0
    const Policy policy{"p", {{"beta", 0.8}}, {{"eMin", 2.5}}};
    CounterfactualRun run;
    run.threads = 2;
    const CounterfactualResult delta = runCounterfactual(runner, {"beta", "eMin"}, theta, cov, {policy}, run);
    run.errors = EffectErrors::draws;
    run.draws = 2000;
    const CounterfactualResult draws = runCounterfactual(runner, {"beta", "eMin"}, theta, cov, {policy}, run);
    EXPECT_EQ(draws.runs, 2 * (1 + 2 * 2000));
    ASSERT_EQ(draws.effects.size(), delta.effects.size());
    for (std::size_t j = 0; j < delta.effects.size(); ++j) {
        EXPECT_EQ(draws.effects[j].difference, delta.effects[j].difference);
        // 2,000 draws: the variance within 3.2% (one sd), the standard error within 1.6%.
        EXPECT_NEAR(draws.effects[j].stdError / delta.effects[j].stdError, 1, 0.06) << kMoments[j];
    }

    cov(0, 1) = cov(1, 0) = -0.03;  // a correlation of -1.6
    EXPECT_TRUE(drawPoints(theta, cov, 3, 7).empty());
    const CounterfactualResult none = runCounterfactual(runner, {"beta", "eMin"}, theta, cov, {policy}, run);
    EXPECT_EQ(none.runs, 2);
    ASSERT_EQ(none.effects.size(), delta.effects.size());
    for (const Effect& e : none.effects) EXPECT_TRUE(std::isnan(e.stdError)) << e.moment;
}

// A parameter that is not estimated is scaled from its base value, and
// moves no standard error; a moment short of cells is left out; a run the
// model refuses at the estimate stops the counterfactual by name.
TEST(Counterfactual, BaseValuesCellsAndRefusals) {
    ToyRunner runner = toy();
    runner.curvature = kCurvature;
    runner.setCells(1, 5);
    const Policy policy{"tax", {{"tauBeq", 2}}, {}};
    DenseMatrix cov(1, 1, 0.01);
    CounterfactualRun run;
    run.minCell = 10;
    const CounterfactualResult r = runCounterfactual(runner, {"beta"}, {0.95}, cov, {policy}, run);
    ASSERT_EQ(r.effects.size(), 2u);
    EXPECT_EQ(r.effects[0].moment, kMoments[0]);
    EXPECT_EQ(r.effects[1].moment, kMoments[2]);
    EXPECT_DOUBLE_EQ(r.effects[1].difference, 7 * 0.15);
    for (const Effect& e : r.effects) EXPECT_NEAR(e.stdError, 0, 1e-12) << e.moment;  // to rounding

    runner.refuseAbove = 0.9;
    try {
        runCounterfactual(runner, {"beta"}, {0.95}, cov, {policy}, run);
        ADD_FAILURE() << "a refused run at the estimate passed";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("the baseline at the estimate fails"), std::string::npos) << e.what();
    }
}

TEST(Counterfactual, PolicyFilesRefusedByName) {
    const ToyRunner runner = toy();
    TempDir dir;
    const std::string file = dir.file("policy.toml");
    writeText(file, "[[policy]]\nname = \"floor-20\"\nscale = { eMin = 0.8 }\n[[policy]]\nname = \"notax\"\n"
                    "set = { tauBeq = 0.0 }\n");
    const PolicyFile good = readPolicyFile(file, runner);
    ASSERT_EQ(good.policies.size(), 2u);
    EXPECT_EQ(good.policies[0].scale, (std::vector<std::pair<std::string, double>>{{"eMin", 0.8}}));
    EXPECT_EQ(good.policies[1].set, (std::vector<std::pair<std::string, double>>{{"tauBeq", 0.0}}));
    EXPECT_EQ(scenarioParameters({"beta"}, good.policies), (std::vector<std::string>{"beta", "eMin", "tauBeq"}));
    EXPECT_EQ(good.errors, EffectErrors::delta);
    writeText(file, "std_error = \"draws\"\ndraws = 40\nseed = 3\n[[policy]]\nname = \"a\"\nset = { eMin = 1.0 }\n");
    const PolicyFile draws = readPolicyFile(file, runner);
    EXPECT_EQ(draws.errors, EffectErrors::draws);
    EXPECT_EQ(draws.draws, 40);
    EXPECT_EQ(draws.seed, 3);

    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[[policy]]\nname = \"a\"\nscale = { gamma = 2.0 }\n", "scale.gamma (line 3): \"gamma\" is not a real-valued"},
        {"[[policy]]\nname = \"a\"\nscale = { eMin = 2.0 }\nset = { eMin = 1.0 }\n", "both scales and sets \"eMin\""},
        {"[[policy]]\nname = \"a\"\nset = { eMin = 1.0 }\n[[policy]]\nname = \"a\"\nset = { eMin = 2.0 }\n",
         "policy \"a\" (line 4) twice"},
        {"[[policy]]\nname = \"baseline\"\nset = { eMin = 1.0 }\n", "policy name \"baseline\""},
        {"[[policy]]\nname = \"a/b\"\nset = { eMin = 1.0 }\n", "policy name \"a/b\""},
        {"[[policy]]\nname = \"a\"\n", "changes nothing"},
        {"[[policy]]\nname = \"a\"\nset = { eMin = nan }\n", "set.eMin (line 3) is not a finite number"},
        {"[[policy]]\nname = \"a\"\nsets = { eMin = 1.0 }\n", "'policy.sets' (line 3) is not a key of a policy (did you mean set? known: name, scale, set)"},
        {"output = \"x\"\n", "'output' (line 1) is not a key of a policy file"},
        {"solver = \"exact\"\n", "'policy' is missing"},
        {"std_error = \"bootstrap\"\n", "std_error (line 1) takes \"delta\" or \"draws\""},
        {"draws = 1\n", "draws (line 1) is not a whole number from 2 to 10000"},
        {"draws = 2.5\n", "draws (line 1) is not a whole number from 2 to 10000"},
        {"seed = -1\n", "seed (line 1) is not a whole number 0 or more"},
    };
    for (const auto& c : cases) {
        writeText(file, c.text);
        try {
            readPolicyFile(file, runner);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Policies are set beside the baseline on the estimation's solver only.
TEST(Counterfactual, AnotherSolverIsRefusedNamingBoth) {
    EstimationRecord record;
    record.dir = "est";
    record.config.solver = "continuous";
    PolicyFile policies;
    policies.file = "policy.toml";
    checkPolicySolver(policies, record);  // none given: the estimation's
    policies.solver = "continuous";
    checkPolicySolver(policies, record);
    policies.solver = "exact";
    try {
        checkPolicySolver(policies, record);
        ADD_FAILURE() << "another solver accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("solver is \"exact\", the estimation in est ran with \"continuous\""),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace kestrune::estimate
