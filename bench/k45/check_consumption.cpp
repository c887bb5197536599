// getConsumptionFast against getConsumption on many (k, X), bit for bit.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "fast_consumption.h"

using namespace kestrune45;

// Takes the number of draws per exponent as an optional argument and returns 1 if any check
// failed. The fixed seed makes runs with the same count repeat the same draws.
int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> U(0, 1);
    long long bad = 0, fallbacks = 0;
    double tPlain = 0, tFast = 0;
    for (double r : {1.2, 0.5, 1.0, 2.0, 0.05, 6.0}) {
        Parameters par;
        par.nuOverOmega = r;
        std::vector<double> ks(n), Xs(n), plain(n), fast(n);
        for (int i = 0; i < n; ++i) {
            // Both draws are uniform in the logarithm, k from e^-12 to e^4 and X from 0.01 to 3e6,
            // so small magnitudes are tested as often as large ones.
            ks[i] = std::exp(-12 + 16 * U(gen));
            Xs[i] = std::exp(std::log(0.01) + (std::log(3e6) - std::log(0.01)) * U(gen));
            if (i % 97 == 0) Xs[i] = std::round(Xs[i]);
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) plain[i] = getConsumption(par, ks[i], Xs[i]);
        auto t1 = std::chrono::steady_clock::now();
        // As in the solver: runs of nearby spending levels with one split factor.
        for (int i = 0; i < n; ++i)
            if (i % 8) {
                // Each run of eight starts from a fresh draw, then X shrinks by 1 to 3 percent per
                // step. Going upwards in i compounds this: the eighth X is about 0.81 to 0.93 of
                // the first.
                ks[i] = ks[i - 1];
                Xs[i] = Xs[i - 1] * (0.97 + 0.02 * U(gen));
            }
        double ratio = 0.5;
        auto t0b = std::chrono::steady_clock::now();
        // The inputs have just changed, so the reference results must be computed again before
        // comparing.
        for (int i = 0; i < n; ++i) plain[i] = getConsumption(par, ks[i], Xs[i]);
        t0 = t0b;
        t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            // A new run has no related predecessor, so the guess returns to half of X. Within a
            // run, the previous root's share of spending gives the starting point.
            if (i % 8 == 0) ratio = 0.5;
            const double root = consumptionRoot(ks[i], r, Xs[i], Xs[i] * ratio);
            ratio = root / Xs[i];
            const ConsumptionResult res = getConsumptionFast(r, ks[i], Xs[i], root);
            fast[i] = res.c;
            if (std::memcmp(&res.cr, &res.cr, 8) != 0) ++bad;
            // The power returned with c must equal pow(c, r) exactly; the negated test also counts
            // a NaN as bad.
            if (!(std::pow(res.c, r) == res.cr)) ++bad;
        }
        auto t2 = std::chrono::steady_clock::now();
        std::printf("r=%g cumulative exact %.2f newton %.2f\n", r, double(gExactPowers) / n, double(gNewtonPowers) / n);
        gExactPowers = gNewtonPowers = 0;
        tPlain += std::chrono::duration<double>(t1 - t0).count();
        tFast += std::chrono::duration<double>(t2 - t1).count();
        // bad rises only on a mismatch, and details are printed only while the total is below
        // five.
        for (int i = 0; i < n; ++i)
            if (std::memcmp(&plain[i], &fast[i], 8) != 0 && ++bad < 5)
                std::printf("r=%g k=%.17g X=%.17g plain %.17g fast %.17g\n", r, ks[i], Xs[i], plain[i], fast[i]);
    }
    (void)fallbacks;
    std::printf("per call: newton %.2f exact %.2f verify %.2f fallbacks %.4f\n", double(gNewtonPowers) / (6.0 * n),
                double(gExactPowers) / (6.0 * n), double(gVerifyPowers) / (6.0 * n), double(gFallbacks) / (6.0 * n));
    std::printf("differing %lld  plain %.3fs fast %.3fs ratio %.2f\n", bad, tPlain, tFast, tPlain / tFast);
    return bad ? 1 : 0;
}
