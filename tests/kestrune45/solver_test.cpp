// The solver against a plain reference form of its arithmetic, bit for bit,
// and the invariants of the rules it stores.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "kestrune45/preferences.h"
#include "kestrune45/solver.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

// ---- Reference form: the decision rule of one state written out plainly,
// sharing no code with the solver beyond the tax schedule.

double refUtility(const Parameters& p, double c, double m, double mu) {
    double uc, um;
    if (p.nu == 1)
        uc = std::log(c);
    else
        uc = std::pow(c, 1 - p.nu) / (1 - p.nu);
    if (p.omega == 1)
        um = std::log(m);
    else
        um = std::pow(m, 1 - p.omega) / (1 - p.omega);
    return uc + mu * um;
}

// Bisects on [0, X] for the consumption c at which c plus the medical outlay k * c^(nu/omega)
// equals X. With k = 0 and X = 8 the midpoints run 4, 6, 7, 7.5 and so on. It returns the last
// midpoint tried, not a bound. Results are compared bit for bit, so even a harmless-looking
// reordering of the arithmetic can break the tests.
double refConsumption(const Parameters& p, double k, double X) {
    double lo = 0, hi = X, err = 1, c = 0;
    // The cap ends searches that cannot converge: with k = -0.001 and X = 80000 the residual stays
    // near 1 % even at c = X. With X = 0 the residual is 0 / 0, and the NaN ends the loop after
    // one step with c = 0.
    for (int n = 0; err > 1e-8 && n < 4096; ++n) {
        c = (hi + lo) / 2;
        double f = k * std::pow(c, p.nu / p.omega) + c;
        double d = (X - f) / X;
        if (d > 0)
            lo = c;
        else
            hi = c;
        err = std::sqrt(d * d);
    }
    return c;
}

// Total spending that buys the floor. Unless eMin is that amount already, it bisects for the
// consumption whose utility, together with the matching medical care, equals uFloor, and returns
// the cost of both.
double refFloorSpending(const Parameters& p, double q, double mu) {
    if (p.switchFloor == 0) return p.eMin;
    // At the optimum the marginal utility of care per unit of its cost q equals that of
    // consumption, which gives m = (mu / q)^(1/omega) * c^(nu/omega). This is the factor that does
    // not depend on c.
    double a = std::pow(mu / q, 1 / p.omega);
    double lo = p.eMin / 1000000, hi = 2000000, err = 1, c = 0, m = 0;
    while (err > 1e-9) {
        c = (hi + lo) / 2;
        m = std::pow(c, p.nu / p.omega) * a;
        double u = refUtility(p, c, m, mu);
        // Dividing by the absolute value keeps the sign when uFloor is negative: a positive d
        // still means too little utility, so c has to rise.
        double d = (p.uFloor - u) / p.uFloorAbs;
        // The width is taken before the bounds move. The loop ends when either the utility miss or
        // this relative width is down to 1e-9, so a flat or steep utility cannot keep it running.
        double w = (hi - lo) / c;
        if (d > 0)
            lo = c;
        else
            hi = c;
        err = std::sqrt(d * d);
        if (err > w) err = w;
    }
    return c + q * m;
}

// Expected value at age t + 1 with asset point ja, over next period's health, zeta node and xi
// node. Income point s carries over unchanged, and xiTrans has no row for the current xi because
// the next draw does not depend on it. The order of the loops fixes the rounding of the sum. Needs
// t below 32, as it reads the rules of t + 1.
double refExpectedValue(const Model& M, int ja, int t, int g, int h, int s, int iz) {
    double sum = 0;
    for (int hn = 0; hn < 2; ++hn)
        for (int jz = 0; jz < 8; ++jz)
            for (int jx = 0; jx < 8; ++jx)
                sum = sum + M.healthTransition(g, t, s, h, hn) * M.zetaTrans[iz * 8 + jz] * M.xiTrans[jx] *
                                M.valueF(g, t + 1, s, hn, jz, ja, jx);
    return sum;
}

// Best choice for one state by trying every affordable asset point in turn. It reads valueF at t +
// 1, so that age must be filled first unless t is the last one. onFloor reports which branch was
// taken.
StateRule refState(const Model& M, int g, int t, int s, int h, int iz, int ia, int ix, bool* onFloor) {
    const Parameters& p = M.par;
    double q = M.qM(g, t, h);
    double surv = M.survivalProfile(g, t, h, s);
    double cash = kestrune::afterTaxIncome(M.tax, p.mu_r * M.aA[ia] + M.incomeProfile(g, s, t)) + M.aA[ia];
    double mu = M.muM(g, t, s, h, iz, ix);
    // The medical outlay q * m at the optimum is k * c^(nu/omega), so k is q times the factor used
    // for the floor.
    double k = q * std::pow(mu / q, 1 / p.omega);
    double F = refFloorSpending(p, q, mu);
    // Discounted survival value, utility today and discounted bequest, added in this order. At age
    // index 32 there is no continuation, and valueF must not be read beyond it.
    auto value = [&](double u, int ja) {
        double ev = (t == 32) ? 0 : refExpectedValue(M, ja, t, g, h, s, iz);
        return p.beta * surv * ev + u + (1 - surv) * p.beta * M.beqUtilA[ja];
    };
    // Also the result when no asset point is affordable: value -1e10, -1 for the amounts and the
    // lowest savings.
    StateRule r{-1e10, -1, -1, -1, M.aA[0]};
    *onFloor = cash < F || std::isnan(cash) || std::isnan(F);
    // Two splits are needed here: the floor spending F determines consumption and care, while the
    // individual's own cash determines the out-of-pocket part. Nothing is saved.
    if (*onFloor) {
        double c1 = refConsumption(p, k, cash);
        double o = k * std::pow(c1, p.nu / p.omega);
        double c = refConsumption(p, k, F);
        double m = k * std::pow(c, p.nu / p.omega) / q;
        return {value(refUtility(p, c, m, mu), 0), c, m, o, M.aA[0]};
    }
    // Finds the first asset point that would leave no more than the reserve. With cash 20000, F
    // 5000 and switchCMin 1, only points below 15000 are candidates. If none fails the condition,
    // all 200 are tried.
    int last = 200;
    for (int ja = 0; ja < 200; ++ja)
        if (cash - M.aA[ja] - F * p.switchCMin <= 0) {
            last = ja;
            break;
        }
    for (int ja = 0; ja < last; ++ja) {
        double X = cash - M.aA[ja];
        double c = refConsumption(p, k, X);
        double o = k * std::pow(c, p.nu / p.omega);
        double m = o / q;
        double v = value(refUtility(p, c, m, mu), ja);
        // The strict comparison keeps the lower savings on a tie and lets no NaN value win.
        if (v > r.value) r = {v, c, m, o, M.aA[ja]};
    }
    return r;
}

// The kernel's own inputs through the plain arithmetic.
StateRule refFromInputs(const Parameters& p, const double* aA, const double* beq, const StateInputs& in) {
    auto value = [&](double u, int ja) { return in.betaSurv * in.ev[ja] + u + in.deathWeight * beq[ja]; };
    // NaN compares false with everything, so it is tested for explicitly; such a state takes the
    // floor branch.
    if (in.cash < in.floorSpending || std::isnan(in.cash) || std::isnan(in.floorSpending)) {
        double c1 = refConsumption(p, in.k, in.cash);
        double c = refConsumption(p, in.k, in.floorSpending);
        double m = in.k * std::pow(c, p.nu / p.omega) / in.q;
        return {value(refUtility(p, c, m, in.mu), 0), c, m, in.k * std::pow(c1, p.nu / p.omega), aA[0]};
    }
    StateRule r{-1e10, -1, -1, -1, aA[0]};
    for (int ja = 0; ja < 200 && in.cash - aA[ja] - in.floorSpending * p.switchCMin > 0; ++ja) {
        double c = refConsumption(p, in.k, in.cash - aA[ja]);
        double o = in.k * std::pow(c, p.nu / p.omega);
        double v = value(refUtility(p, c, o / in.q, in.mu), ja);
        if (v > r.value) r = {v, c, o / in.q, o, aA[ja]};
    }
    return r;
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts two NaNs with the same bits, which ==
// would not.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Fixtures: the demo model, with a few parameter variants.

struct Variant {
    const char* name;
    void (*edit)(Parameters&);
};

// nuOverOmega is stored beside nu and omega, so each edit that touches a curvature has to set the
// quotient as well.
const Variant kVariants[] = {
    {"demo", [](Parameters&) {}},
    {"floor of plain spending", [](Parameters& p) { p.switchFloor = 0; p.eMin = 12000; }},
    {"no spending reserve", [](Parameters& p) { p.switchCMin = 0; p.eMin = 9000; p.switchFloor = 0; }},
    {"logarithmic utility", [](Parameters& p) { p.nu = 1; p.omega = 1; p.nuOverOmega = 1; }},
    {"equal curvatures", [](Parameters& p) { p.omega = 3; p.nuOverOmega = 1; }},
    {"medical curvature above consumption's", [](Parameters& p) { p.nu = 1.5; p.omega = 4; p.nuOverOmega = 1.5 / 4; }},
    {"steep consumption curvature", [](Parameters& p) { p.nu = 6; p.omega = 1.3; p.nuOverOmega = 6 / 1.3; }},
};

class SolverTest : public ::testing::Test {
protected:
    // The input files are written once and shared by all tests of the suite; each test then builds
    // its own models from them.
    static void SetUpTestSuite() {
        io_ = new TempDir;
        scratch_ = new TempDir;
        k45test::makeDemoInputs(io_->path(), 10, 2);
    }
    static void TearDownTestSuite() {
        delete io_;
        delete scratch_;
    }
    // The steps depend on each other: the edit changes what buildModel has loaded, the floor
    // utility and bequest table are derived again from the edited values, and only then are the
    // rules allocated.
    static std::unique_ptr<Model> model(const Variant& v) {
        auto m = std::make_unique<Model>();
        k45test::buildModel(*m, io_->path(), scratch_->path());
        v.edit(m->par);
        // Keep the floor utility and the bequest table consistent with the edit.
        m->par.uFloor = refUtility(m->par, m->par.eMin, m->par.eMin, 1);
        m->par.uFloorAbs = std::sqrt(m->par.uFloor * m->par.uFloor);
        // The bequest table is computed from this copy of nu, so it has to be updated before the
        // grid is filled.
        m->beq.nu = m->par.nu;
        kestrune::bequestUtilityGrid(m->beq, m->aA, kAssetPoints, m->beqUtilA);
        m->allocateRules();
        return m;
    }
    // A made-up value function for age t + 1, increasing in assets: smooth,
    // or with ripples that make the continuation far from concave.
    static void fillNextAge(Model& m, int g, int t, bool rippled = false) {
        for (int s = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz = 0; iz < kZetaNodes; ++iz)
                    for (int ia = 0; ia < kAssetPoints; ++ia)
                        for (int ix = 0; ix < kXiNodes; ++ix)
                            m.valueF(g, t + 1, s, h, iz, ia, ix) =
                                -1e-7 / (1 + m.aA[ia] / 20000) * (1 + 0.05 * h + 0.01 * iz - 0.003 * ix + 0.02 * s) *
                                (rippled ? 1 + 0.02 * std::sin(0.7 * ia) + 0.01 * (ia % 3) : 1);
    }
    static TempDir* io_;
    static TempDir* scratch_;
};
TempDir* SolverTest::io_ = nullptr;
TempDir* SolverTest::scratch_ = nullptr;

// Compares the stored rules of states (g, t, ., ., ., ia, .) with the reference.
void expectMatchesReference(const Model& m, int g, int t, const std::vector<int>& assets, const char* variant,
                            int* floorStates) {
    for (int s = 0; s < kIncomePoints; s += 2)
        for (int h = 0; h < kHealthStates; ++h)
            for (int iz = 0; iz < kZetaNodes; iz += 3)
                for (int ia : assets)
                    for (int ix = 0; ix < kXiNodes; ix += 3) {
                        bool onFloor = false;
                        const StateRule r = refState(m, g, t, s, h, iz, ia, ix, &onFloor);
                        *floorStates += onFloor;
                        // One offset serves all five tables, which share the same layout.
                        const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                        const bool same = sameBits(m.valueF[at], r.value) && sameBits(m.consumptionF[at], r.consumption) &&
                                          sameBits(m.medicalF[at], r.medical) &&
                                          sameBits(m.outofpocketmedF[at], r.outofpocket) &&
                                          sameBits(m.savingsF[at], r.savings);
                        ASSERT_TRUE(same) << variant << " g" << g << " t" << t << " s" << s << " h" << h << " iz" << iz
                                          << " ia" << ia << " ix" << ix << ": value " << m.valueF[at] << " vs "
                                          << r.value << ", savings " << m.savingsF[at] << " vs " << r.savings;
                    }
}

}  // namespace

TEST_F(SolverTest, KernelMatchesTheReferenceBitForBit) {
    // Dense among the low asset points, with both ends of the 200-point grid included.
    const std::vector<int> assets{0, 1, 2, 3, 5, 8, 13, 21, 34, 60, 99, 150, 198, 199};
    for (const Variant& v : kVariants) {
        auto m = model(v);
        AgeScratch scratch;
        int floorStates = 0;
        // The last age (no continuation), for a man and a woman.
        for (int g = 0; g < kSexes; ++g) {
            // The asset range is half open, so each call solves a single asset point and the
            // others are left unsolved.
            for (int ia : assets) solveAge(*m, g, kLastAge, ia, ia + 1, scratch);
            expectMatchesReference(*m, g, kLastAge, assets, v.name, &floorStates);
        }
        // An earlier age on a made-up continuation.
        fillNextAge(*m, 1, 17);
        // Needs the values just written for age 18; the last age above needed none.
        for (int ia : assets) solveAge(*m, 1, 17, ia, ia + 1, scratch);
        expectMatchesReference(*m, 1, 17, assets, v.name, &floorStates);
        // Makes sure the comparison really covered the floor branch for this variant.
        if (std::strcmp(v.name, "floor of plain spending") == 0) {
            EXPECT_GT(floorStates, 0) << "no floor state met";
        }
    }
}

// The fast split against the plain bisection on many spendings, cost factors
// and curvatures, from good, poor and useless guesses.
TEST(SplitSpending, MatchesTheBisectionBitForBit) {
    // Pairs of nu and omega, with ratios below, at and above 1.
    const double curvatures[][2] = {{3, 2.5}, {3, 3}, {1.5, 4}, {5, 1.2}, {2, 2.5}, {0.5, 0.8}};
    // A fixed seed and a plain generator give the same cases on every platform and run, so a
    // failure can be repeated. The multiplication wraps modulo 2^64 by design.
    unsigned long long seed = 7;
    auto uniform = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 53 bits, as many as a double holds exactly, and scales them into [0, 1).
        return static_cast<double>(seed >> 11) * 0x1.0p-53;
    };
    for (const auto& nuOmega : curvatures) {
        Parameters p;
        p.nu = nuOmega[0];
        p.omega = nuOmega[1];
        p.nuOverOmega = p.nu / p.omega;
        for (int i = 0; i < 20000; ++i) {
            // Spending from 0.01 up to 10 million, evenly spread over the orders of magnitude.
            const double X = std::pow(10.0, -2 + 9 * uniform());
            // Every fiftieth case has no medical outlay at all, so consumption should take the
            // whole of X.
            const double k = i % 50 == 0 ? 0.0 : std::pow(10.0, -6 + 7 * uniform());
            const double c = refConsumption(p, k, X);
            const double o = k * std::pow(c, p.nuOverOmega);
            // Near the answer (as the solver's guesses are), far from it, and X itself.
            const double guesses[] = {c * (1 + (uniform() - 0.5) * 1e-9), c * (1 + (uniform() - 0.5) * 1e-3),
                                      X * uniform(), X};
            // The guess may only affect the speed: every one has to lead to the bits of the plain
            // bisection.
            for (double guess : guesses) {
                const Split got = splitSpending(p, k, X, guess);
                ASSERT_TRUE(sameBits(got.c, c) && sameBits(got.o, o))
                    << "nu " << p.nu << " omega " << p.omega << " k " << k << " X " << X << " guess " << guess
                    << ": " << got.c << " vs " << c;
            }
        }
    }
    // Outside the ordinary range the plain bisection's result stands too.
    Parameters p;
    p.nu = 3;
    p.omega = 2.5;
    p.nuOverOmega = p.nu / p.omega;
    // A negative k keeps the bisection running to its cap, X = 0 gives a NaN residual, and 5e300
    // to the power 1.2 overflows to infinity.
    for (double k : {-0.001, 0.3})
        for (double X : {0.0, 1e-300, 5e300})
            for (double guess : {0.0, -1.0, 2 * X, X}) {
                const Split got = splitSpending(p, k, X, guess);
                const double c = refConsumption(p, k, X);
                EXPECT_TRUE(sameBits(got.c, c)) << k << " " << X << " " << guess;
            }
}

TEST_F(SolverTest, ResultsDoNotDependOnTheThreadCount) {
    auto m = model(kVariants[0]);
    fillNextAge(*m, 0, 30);
    AgeScratch scratch;
    // The thread count outlives this test, so it is saved here and restored at the end.
    const int saved = omp_get_max_threads();
    std::vector<double> first;
    for (int threads : {1, 3}) {
        omp_set_num_threads(threads);
        solveAge(*m, 0, 30, 180, 200, scratch);
        std::vector<double> got;
        for (int s = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz = 0; iz < kZetaNodes; ++iz)
                    for (int ia = 180; ia < 200; ++ia)
                        for (int ix = 0; ix < kXiNodes; ++ix) {
                            const std::size_t at = RuleTable::offset({0, 30, s, h, iz, ia, ix});
                            for (const auto* table : {&m->valueF, &m->consumptionF, &m->medicalF, &m->outofpocketmedF,
                                                      &m->savingsF})
                                got.push_back((*table)[at]);
                        }
        // The run with one thread becomes the yardstick for the run with three. A mismatch does
        // not leave the loop, so the thread count is still restored.
        if (first.empty())
            first = got;
        else
            EXPECT_EQ(std::memcmp(first.data(), got.data(), got.size() * sizeof(double)), 0);
    }
    omp_set_num_threads(saved);
}

TEST_F(SolverTest, StateRuleEdgeCases) {
    auto m = model(kVariants[0]);
    const Parameters& p = m->par;
    std::vector<double> ev(kAssetPoints, 0.0);
    StateInputs in{};
    in.k = 0.02;
    in.mu = 2e-4;
    in.q = 0.4;
    // Discount 0.97 and survival 0.9: the future weighs 0.873 and the bequest 0.097.
    in.betaSurv = 0.97 * 0.9;
    in.deathWeight = (1 - 0.9) * 0.97;
    in.ev = ev.data();
    in.floorSpending = 5000;

    // Cash equal to the floor spending is not on the floor; with a reserve of
    // one floor spending there is then no candidate at all.
    in.cash = 5000;
    // Saving nothing leaves 5000 - 0 - 5000 = 0, which is not above zero, so even the first
    // candidate drops out and the initial values come back.
    StateRule r = solveState(p, m->aA, m->beqUtilA, in);
    EXPECT_EQ(r.value, -1e10);
    EXPECT_EQ(r.consumption, -1.0);
    EXPECT_EQ(r.medical, -1.0);
    EXPECT_EQ(r.outofpocket, -1.0);
    EXPECT_EQ(r.savings, 0.0);

    // Below the floor: nothing saved, F split, own cash pays the out-of-pocket part.
    in.cash = 0;
    // Own cash of 0 splits into nothing, hence no out-of-pocket part, while consumption and care
    // still add up to the floor's 5000.
    r = solveState(p, m->aA, m->beqUtilA, in);
    EXPECT_EQ(r.savings, 0.0);
    EXPECT_EQ(r.outofpocket, 0.0);
    EXPECT_NEAR(r.consumption + in.q * r.medical, 5000.0, 5000 * 1e-8);

    // No future and no bequest motive: everything is spent.
    in.cash = 100000;
    in.floorSpending = 1000;
    // With both weights at 0 only today's utility counts, and it grows with spending, so the
    // lowest asset point wins.
    in.betaSurv = 0;
    in.deathWeight = 0;
    r = solveState(p, m->aA, m->beqUtilA, in);
    EXPECT_EQ(r.savings, 0.0);
    EXPECT_NEAR(r.consumption + r.outofpocket, 100000.0, 100000 * 1e-8);
    // Arguments the kernel's shortcut does not take (a negative cost factor,
    // a weak curvature ratio, a huge total) and ordinary ones: the plain result.
    std::vector<double> rising(kAssetPoints);
    // A continuation that rises with assets gives saving a reward, so the choice is not simply the
    // first candidate.
    for (int ja = 0; ja < kAssetPoints; ++ja) rising[ja] = -1e-7 / (1 + m->aA[ja] / 30000);
    const struct {
        double k, nuOverOmega, cash;
    } odd[] = {{-0.001, 1.2, 80000}, {0.02, 0.05, 150000}, {0.02, 1.2, 3e300}, {0.02, 1.2, 250000}, {0, 1.2, 9000}};
    for (const auto& o : odd) {
        Parameters q = p;
        q.nuOverOmega = o.nuOverOmega;
        // nu follows the ratio, since the reference divides nu by omega itself.
        q.nu = o.nuOverOmega * q.omega;
        StateInputs x = in;
        x.k = o.k;
        x.cash = o.cash;
        x.betaSurv = 0.9;
        x.deathWeight = 0.05;
        x.ev = rising.data();
        const StateRule got = solveState(q, m->aA, m->beqUtilA, x), want = refFromInputs(q, m->aA, m->beqUtilA, x);
        EXPECT_TRUE(sameBits(got.value, want.value) && sameBits(got.consumption, want.consumption) &&
                    sameBits(got.outofpocket, want.outofpocket) && sameBits(got.savings, want.savings))
            << o.k << " " << o.nuOverOmega << " " << o.cash << ": " << got.value << " vs " << want.value;
    }
    // No reserve, no floor and next to no cash: the one candidate's spending
    // is so small that its marginal utility overflows.
    ASSERT_EQ(m->aA[0], 0.0);
    for (double hair : {1e-120, 1e-200, 1e-300})
        for (int hint : {-1, 0}) {
            // Copies keep the changes of one case from reaching the next.
            Parameters q = p;
            q.switchCMin = 0;
            StateInputs x = in;
            // With a floor of 0 any positive cash is above it, so even 1e-300 goes through the
            // search and not the floor branch.
            x.floorSpending = 0;
            x.cash = hair;
            x.betaSurv = 0.9;
            x.deathWeight = 0.05;
            x.ev = rising.data();
            const StateRule got = solveState(q, m->aA, m->beqUtilA, x, hint),
                            want = refFromInputs(q, m->aA, m->beqUtilA, x);
            EXPECT_TRUE(sameBits(got.value, want.value) && sameBits(got.consumption, want.consumption) &&
                        sameBits(got.outofpocket, want.outofpocket) && sameBits(got.savings, want.savings))
                << hair << " hint " << hint << ": " << got.value << " vs " << want.value;
        }

    in.mu = std::numeric_limits<double>::quiet_NaN();  // every value NaN: nothing beats -1e10
    // Only cash and floor spending are tested for NaN. Here they are 100000 and 1000, so the
    // search runs and rejects each candidate.
    r = solveState(p, m->aA, m->beqUtilA, in);
    EXPECT_EQ(r.value, -1e10);
    EXPECT_EQ(r.savings, 0.0);
}

// The search may start at any candidate (the solver starts at the previous
// asset point's choice): whatever the start, the plain search's result.
TEST_F(SolverTest, SameChoiceWhateverTheFirstCandidate) {
    for (const Variant& v : kVariants)
    for (bool rippled : {false, true}) {
        auto m = model(v);
        fillNextAge(*m, 0, 20, rippled);
        AgeScratch scratch;
        // Solves the full asset range at this age. The loops below read their inputs from scratch,
        // so this call has to come first.
        solveAge(*m, 0, 20, 0, kAssetPoints, scratch);  // fills the expected values and floor spending
        const Parameters& p = m->par;
        int evaluatedStates = 0;
        for (int s : {0, 4})
            for (int h = 0; h < kHealthStates; ++h)
                for (int iz : {0, 7})
                    for (int ia : {1, 40, 120, 199})
                        for (int ix : {0, 5}) {
                            StateInputs in{};
                            in.q = m->qM(0, 20, h);
                            const double surv = m->survivalProfile(0, 20, h, s);
                            // Grouped as in the reference, discount times survival first, because
                            // another grouping could round differently.
                            in.betaSurv = p.beta * surv;
                            in.deathWeight = (1 - surv) * p.beta;
                            in.ev = scratch.expectedValue.row(s, h, iz);
                            in.mu = m->muM(0, 20, s, h, iz, ix);
                            in.k = splitFactor(p, in.q, in.mu);
                            in.floorSpending = scratch.floorSpending(s, h, iz, ix);
                            in.cash = cashOnHand(*m, 0, 20, s, ia);
                            // The expected result does not depend on the hint, so it is computed
                            // once and compared with the result for every start.
                            const StateRule want = refFromInputs(p, m->aA, m->beqUtilA, in);
                            // Covers no hint (-1), both ends of the grid and points between,
                            // including some a poor state cannot afford.
                            for (int hint : {-1, 0, 1, 37, 100, 198, 199}) {
                                // A negative start value, so an index that solveState never writes
                                // is not taken for a choice.
                                int chosen = -3;
                                const StateRule got = solveState(p, m->aA, m->beqUtilA, in, hint, &chosen);
                                ASSERT_TRUE(sameBits(got.value, want.value) && sameBits(got.consumption, want.consumption) &&
                                            sameBits(got.medical, want.medical) &&
                                            sameBits(got.outofpocket, want.outofpocket) &&
                                            sameBits(got.savings, want.savings))
                                    << v.name << (rippled ? " rippled" : "") << " s" << s << " h" << h << " iz" << iz
                                    << " ia" << ia << " ix" << ix << " hint " << hint;
                                if (chosen >= 0) {
                                    // The reported index and the returned savings must name the
                                    // same asset point.
                                    EXPECT_EQ(m->aA[chosen], want.savings);
                                    ++evaluatedStates;
                                }
                            }
                        }
        // The count starts again for each variant and each shape, so the demo model has to reach
        // the search with the smooth and with the rippled continuation.
        if (std::strcmp(v.name, "demo") == 0) {
            EXPECT_GT(evaluatedStates, 0) << "the bounded search never ran";
        }
    }
}
