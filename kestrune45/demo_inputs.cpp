// kestrune45-demo-inputs: writes a complete, realistic input set for
// kestrune45 (parameters, profile coefficients and a simulated sample) into a
// directory. Deterministic: a fixed seed and a small generator of its own, so
// the files do not depend on the standard library's distributions.
//
// Health is coded 0 = good, 1 = bad. Ages run from 70 to 102 in one-year
// periods; survival and health coefficients are logits over two periods.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/matrix_file.h"
#include "common/run_frame.h"

namespace {

constexpr int kAgeMin = 70;
constexpr int kAges = 33;
constexpr int kMaxAge = kAgeMin + kAges - 1;

// splitmix64: small, fast and fully specified here.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform on (0, 1].
    double uniform() { return (static_cast<double>(next() >> 11) + 1) * 0x1.0p-53; }
    double normal() {
        const double r = std::sqrt(-2 * std::log(uniform()));
        return r * std::cos(6.283185307179586 * uniform());
    }

private:
    uint64_t state_;
};

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

// Coefficients, indexed as the model reads them: r = 2t + g, e = 4t + 2g + h.
double logIncomeIntercept(int t, int g) { return 8.7 - 0.004 * t - 0.06 * g; }
double survivalLogit(int t, int g, int h) { return 2.6 - 0.1 * t + 0.45 * g - 0.7 * h; }
double goodHealthLogit(int t, int h) { return h == 0 ? 1.9 - 0.03 * t : -0.6 - 0.02 * t; }
double logNeedMean(int t, int g, int h) {
    const double late = t > 15 ? t - 15 : 0;  // need rises steeply after 85
    return -9.0 + 0.11 * t + 0.05 * g + 0.6 * h + 0.02 * late * late;
}
double logNeedStdev(int t) { return 0.55 + 0.005 * t; }
double outOfPocketShare(int t, int g, int h) {
    const double q = 0.55 - 0.008 * t + 0.02 * g - 0.05 * h;
    return q < 0.2 ? 0.2 : (q > 0.6 ? 0.6 : q);
}
constexpr double kSurvivalPi[2] = {0.6, -0.1};
constexpr double kHealthPi[2] = {0.4, -0.1};
constexpr double kIncomePi[2] = {1.9, -0.14};
constexpr double kNeedMeanPi[2] = {0.35, -0.05};
constexpr double kNeedVariancePi[2] = {0.04, -0.02};

void save(const std::string& dir, const char* name, int rows, int cols, const std::vector<double>& v) {
    kestrune::saveMatrix(kestrune::joinPath(dir, name), rows, cols, v.data());
}

void writeParameters(const std::string& dir, int numSim, int numSimPeriods) {
    save(dir, "job.fmt", 1, 1, {1});
    // delta, beta, nu, omega, bequest weight, bequest shifter
    save(dir, "prefvec.fmt", 6, 1, {0.03, 0.97, 3.0, 2.5, 40.0, 50000.0});
    // consumption floor, estate tax rate, exemption, interest rate
    save(dir, "asstvec.fmt", 4, 1, {5800.0, 0.15, 675000.0, 0.02});
    save(dir, "agevec.fmt", 3, 1, {kAgeMin, kMaxAge, kAges});
    // mortality, beta = 1, income, need shifter, tax, zeta, xi, unused, bequest, cMin multiple, floor
    save(dir, "swchvec.fmt", 11, 1, {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0});
    save(dir, "simvec.fmt", 2, 1, {static_cast<double>(numSim), static_cast<double>(numSimPeriods)});
    // rho of the persistent shock, unused, innovation variance, transitory variance, unused
    save(dir, "medexvec.fmt", 5, 1, {0.922, 0, 0.05, 0.35, 0});
}

void writeProfiles(const std::string& dir) {
    std::vector<double> yprof(2 * kAges), y_pi(4 * kAges), mort_pi(4 * kAges), heal_pi(4 * kAges);
    std::vector<double> mortprfs(4 * kAges), hsprobs(4 * kAges), mu_mean(4 * kAges), mu_stdev(4 * kAges),
        qcoefs(4 * kAges), mupicoef(8 * kAges);
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < 2; ++g) {
            const int r = 2 * t + g;
            yprof[r] = logIncomeIntercept(t, g);
            for (int k = 0; k < 2; ++k) {
                y_pi[2 * r + k] = kIncomePi[k];
                mort_pi[2 * r + k] = kSurvivalPi[k];
                heal_pi[2 * r + k] = kHealthPi[k];
                mupicoef[2 * r + k] = kNeedMeanPi[k];
                mupicoef[4 * kAges + 2 * r + k] = kNeedVariancePi[k];
            }
            for (int h = 0; h < 2; ++h) {
                const int e = 4 * t + 2 * g + h;
                mortprfs[e] = survivalLogit(t, g, h);
                hsprobs[e] = goodHealthLogit(t, h);
                mu_mean[e] = logNeedMean(t, g, h);
                mu_stdev[e] = logNeedStdev(t);
                qcoefs[e] = outOfPocketShare(t, g, h);
            }
        }
    save(dir, "mu_mean.fmt", kAges, 4, mu_mean);
    save(dir, "mu_stdev.fmt", kAges, 4, mu_stdev);
    save(dir, "mupicoef.fmt", 4 * kAges, 2, mupicoef);
    save(dir, "mortprfs.fmt", kAges, 4, mortprfs);
    save(dir, "mort_pi.fmt", 2 * kAges, 2, mort_pi);
    save(dir, "hsprobs.fmt", kAges, 4, hsprobs);
    save(dir, "heal_pi.fmt", 2 * kAges, 2, heal_pi);
    save(dir, "yprof.fmt", kAges, 2, yprof);
    save(dir, "y_pi.fmt", 2 * kAges, 2, y_pi);
    save(dir, "qcoefs.fmt", kAges, 4, qcoefs);
}

void writeSample(const std::string& dir, int numSim, int numSimPeriods, uint64_t seed) {
    Random rng(seed);
    const int rows = numSimPeriods + 1;
    const std::size_t panel = static_cast<std::size_t>(rows) * numSim;
    std::vector<double> pi(numSim), age(numSim), assets(numSim), zetaDraw(numSim);
    std::vector<double> healthMen(panel), healthWomen(panel), status(panel), xiDraw(panel), epsDraw(panel);
    auto at = [&](int t, int i) { return static_cast<std::size_t>(t) * numSim + i; };

    for (int i = 0; i < numSim; ++i) {
        pi[i] = rng.uniform();
        age[i] = kAgeMin + std::floor(std::pow(rng.uniform(), 1.6) * 26);  // 70 to 95, more of the young
        // Wealth: a mass with nothing, a long right tail rising with permanent income.
        if (rng.uniform() < 0.35 - 0.3 * pi[i])
            assets[i] = 0;
        else {
            const double a = std::exp(8.6 + 4.2 * pi[i] + 1.4 * rng.normal());
            assets[i] = std::round(a < 1950000 ? a : 1950000);
        }
        zetaDraw[i] = rng.uniform();

        const double u = rng.uniform();
        double s = u < 0.40 ? 1 : (u < 0.98 ? 2 : (u < 0.995 ? 3 : 0));  // men, women, not modelled, absent
        const int g = s == 2 ? 1 : 0;
        int h = rng.uniform() < 0.25 + 0.01 * (age[i] - kAgeMin) ? 1 : 0;
        for (int t = 0; t < rows; ++t) {
            const int a = static_cast<int>(age[i]) + t;
            if (t > 0 && (s == 1 || s == 2)) {
                // Survival falls with age, is higher for women, good health and high income.
                const int tm = a - 1 - kAgeMin;
                const double p = std::sqrt(logistic(kSurvivalPi[0] * pi[i] + survivalLogit(tm, g, h) +
                                                    kSurvivalPi[1] * pi[i] * pi[i]));
                if (a > kMaxAge || rng.uniform() > p) s = 0;
                // Bad health is persistent.
                const double pBad = h == 1 ? 0.8 : 0.1 + 0.004 * (a - kAgeMin);
                h = rng.uniform() < pBad ? 1 : 0;
            }
            status[at(t, i)] = s;
            healthMen[at(t, i)] = h;
            healthWomen[at(t, i)] = h;
            xiDraw[at(t, i)] = rng.uniform();
            epsDraw[at(t, i)] = rng.uniform();
        }
    }
    save(dir, "pisim96.fmt", numSim, 1, pi);
    save(dir, "agesim96.fmt", numSim, 1, age);
    save(dir, "asim96.fmt", numSim, 1, assets);
    save(dir, "ztacdfsim96.fmt", numSim, 1, zetaDraw);
    save(dir, "healsimh.fmt", rows, numSim, healthMen);
    save(dir, "healsimw.fmt", rows, numSim, healthWomen);
    save(dir, "mstatsim.fmt", rows, numSim, status);
    save(dir, "xicdfsim.fmt", rows, numSim, xiDraw);
    save(dir, "epscdfsim.fmt", rows, numSim, epsDraw);
}

}  // namespace

int main(int argc, char** argv) {
    return kestrune::runGuarded("kestrune45-demo-inputs", [&] {
        CLI::App app{"Writes a complete, realistic kestrune45 input set into DIR", "kestrune45-demo-inputs"};
        std::string dir;
        int numSim = 3000, numSimPeriods = 10;
        uint64_t seed = 4520;
        app.add_option("DIR", dir, "Directory to write the input files into (created if missing)")->required();
        app.add_option("--sample", numSim, "Number of simulated individuals")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_option("--periods", numSimPeriods, "Simulated periods after period 0")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_option("--seed", seed, "Seed of the sample's random numbers")->capture_default_str();
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        } catch (const CLI::ParseError& e) {
            throw kestrune::InputError(std::string(e.what()) + " (see --help)");
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) throw kestrune::FileError(dir, "cannot create directory (" + ec.message() + ")");
        writeParameters(dir, numSim, numSimPeriods);
        writeProfiles(dir);
        writeSample(dir, numSim, numSimPeriods, seed);
        return 0;
    });
}
