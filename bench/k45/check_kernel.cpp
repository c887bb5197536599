// Checks the branch-and-bound kernel against the plain grid search on many
// synthetic states, bit for bit, and times both.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "common/tax_bequest.h"
#include "fast_consumption.h"
#include "fast_kernel.h"
#include "kestrune45/preferences.h"

using namespace kestrune45;

namespace {

// Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Optional arguments are the number of states, nu and omega. Returns 1 if any state differs.
int main(int argc, char** argv) {
    const int nStates = argc > 1 ? std::atoi(argv[1]) : 20000;
    Parameters par;
    par.nu = argc > 2 ? std::atof(argv[2]) : 3.0;
    par.omega = argc > 3 ? std::atof(argv[3]) : 2.5;
    par.nuOverOmega = par.nu / par.omega;
    par.eMin = 3000;
    par.switchFloor = 1;
    par.switchCMin = 1;
    // The utility floor is computed from par itself, so nu, omega, their ratio, eMin and the
    // switches must be set first.
    par.uFloor = utilityUnchecked(par, par.eMin, par.eMin, 1);
    par.uFloorAbs = std::sqrt(par.uFloor * par.uFloor);
    double aA[kAssetPoints];
    {
        // Grid points are evenly spaced in their square roots, which makes the grid dense near
        // zero: with a step of about 7.107, the first gap is about 50.5 and the last about 20050.
        double lo = std::pow(0.0, 0.5), hi = std::pow(2000000.0, 0.5), step = (hi - lo) / 199, x = lo;
        for (int i = 0; i < kAssetPoints; ++i) {
            aA[i] = x * x;
            x += step;
        }
    }
    kestrune::BequestSettings beq{par.nu, 2.0, 50000, 600000, 0.2};
    double beqUtilA[kAssetPoints];
    kestrune::bequestUtilityGrid(beq, aA, kAssetPoints, beqUtilA);

    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> U(0, 1);
    struct Case {
        StateInputs in;
        std::vector<double> ev;
    };
    std::vector<Case> cases(nStates);
    for (auto& c : cases) {
        const int ia = static_cast<int>(U(gen) * kAssetPoints);
        const double income = 8000 + 32000 * U(gen);
        // Cash is a grid asset plus 2 percent of it, plus income of 8000 to 40000 raised by up to
        // 2 percent.
        c.in.cash = aA[ia] + income * (1 + 0.02 * U(gen)) + 0.02 * aA[ia];
        c.in.q = 0.2 + 0.4 * U(gen);
        c.in.mu = std::exp(-3 + 6 * U(gen));
        // The split factor and floor spending are derived from q and mu, so they must follow those
        // draws.
        c.in.k = splitFactor(par, c.in.q, c.in.mu);
        c.in.floorSpending = getFloorSpending(par, c.in.q, c.in.mu);
        const double surv = 0.6 + 0.39 * U(gen);
        // The survival and death weights share one discount and sum to 0.97: surv = 0.8 gives
        // 0.776 and 0.194.
        c.in.betaSurv = 0.97 * surv;
        c.in.deathWeight = (1 - surv) * 0.97;
        c.ev.resize(kAssetPoints);
        // Picks one of four forms for the expected values; shape 0 leaves the smooth curve below
        // unchanged.
        const int shape = static_cast<int>(U(gen) * 4);
        const double scale = 1 + 20 * U(gen), shift = 5000 + 50000 * U(gen);
        for (int ja = 0; ja < kAssetPoints; ++ja) {
            // With the default nu of 3 this is -scale / (2 * (asset + shift)^2): negative, rising
            // with assets and flattening out.
            double v = -scale * std::pow(aA[ja] + shift, 1 - par.nu) / (par.nu - 1) * 1e0;
            if (shape == 1) v *= 1 + 1e-3 * std::sin(ja * 0.7);  // wiggles: not concave
            if (shape == 2) v = 0;                               // the last age
            // The values are negative, so multiplying by 1.5 lowers them, at points 3, 20, 37 and
            // so on.
            if (shape == 3 && ja % 17 == 3) v *= 1.5;            // dents
            c.ev[ja] = v;
        }
        // The pointer refers to this case's own vector, so neither ev nor cases may be resized
        // from here on.
        c.in.ev = c.ev.data();
    }

    std::vector<StateRule> plain(nStates), fast(nStates);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < nStates; ++i) plain[i] = solveState(par, aA, beqUtilA, cases[i].in);
    auto t1 = std::chrono::steady_clock::now();
    KernelStats stats;
    // prev stays at -1, so no state's choice is carried into the next; the cases are drawn
    // independently and are not neighbours.
    int prev = -1;
    for (int i = 0; i < nStates; ++i) fast[i] = solveStateFast(par, aA, beqUtilA, cases[i].in, prev, nullptr, &stats);
    auto t2 = std::chrono::steady_clock::now();
    long long bad = 0;
    for (int i = 0; i < nStates; ++i) {
        const StateRule& a = plain[i];
        const StateRule& b = fast[i];
        // All five fields must match, since two choices could tie in value yet differ in savings.
        // A state counts once however many fields differ.
        if (!same(a.value, b.value) || !same(a.consumption, b.consumption) || !same(a.medical, b.medical) ||
            !same(a.outofpocket, b.outofpocket) || !same(a.savings, b.savings)) {
            // Every differing state is counted, but only the first four are printed.
            if (++bad < 5)
                std::printf("state %d differs: plain v=%.17g s=%.17g fast v=%.17g s=%.17g\n", i, a.value, a.savings,
                            b.value, b.savings);
        }
    }
    const double tp = std::chrono::duration<double>(t1 - t0).count();
    const double tf = std::chrono::duration<double>(t2 - t1).count();
    std::printf("states %d  differing %lld  evaluations/state %.2f  plain-path states %lld  plain %.3fs fast %.3fs "
                "ratio %.1f\n",
                nStates, bad, double(stats.evaluations) / stats.states, stats.plainStates, tp, tf, tp / tf);
    std::printf("per state: newton %.2f exact %.2f verify %.2f fallbacks %lld\n", double(gNewtonPowers) / nStates,
                double(gExactPowers) / nStates, double(gVerifyPowers) / nStates, gFallbacks);
    int floorStates = 0;
    // Counts the cases whose cash falls short of floor spending, showing how much of the sample
    // covers that situation. It does not affect the exit code.
    for (auto& c : cases) floorStates += !(c.in.cash >= c.in.floorSpending);
    std::printf("floor states %d\n", floorStates);
    return bad ? 1 : 0;
}
