// kestrune45-demo-inputs: writes a complete, realistic input set for
// kestrune45 into a directory: the parameters and profile coefficients of the
// committed demo TOML file (built in) and a simulated sample. Deterministic: a
// fixed seed and a small generator of its own, so the files do not depend on
// the standard library's distributions.
//
// Health is coded 0 = good, 1 = bad. Ages run from 70 to 102 in one-year
// periods; survival coefficients are logits over two periods.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "driver/run_frame.h"
#include "shell/tool_main.h"
#include "shell/tool_options.h"
#include "demo_toml.h"
#include "formats/named_inputs.h"
#include "kestrune45/description.h"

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

void save(kestrune::OutputStage& stage, const std::string& dir, const char* name, int rows, int cols,
          const std::vector<double>& v) {
    kestrune::saveMatrix(stage, dir, name, rows, cols, v.data());
}

// The sample: deaths are drawn from the model's own survival profile.
void writeSample(kestrune::OutputStage& stage, const std::string& dir, const kestrune::inputs::InputSet& model,
                 int numSim, int numSimPeriods, uint64_t seed) {
    const std::vector<double>& mortprfs = kestrune::inputs::fileOf(model, kestrune45::inputFile("mortprfs.fmt")).data;
    const std::vector<double>& mort_pi = kestrune::inputs::fileOf(model, kestrune45::inputFile("mort_pi.fmt")).data;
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
                const int r = 2 * tm + g;
                const double p = std::sqrt(logistic(mort_pi[2 * r] * pi[i] + mortprfs[4 * tm + 2 * g + h] +
                                                    mort_pi[2 * r + 1] * pi[i] * pi[i]));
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
    save(stage, dir, kestrune45::inputFile("pisim96.fmt"), numSim, 1, pi);
    save(stage, dir, kestrune45::inputFile("agesim96.fmt"), numSim, 1, age);
    save(stage, dir, kestrune45::inputFile("asim96.fmt"), numSim, 1, assets);
    save(stage, dir, kestrune45::inputFile("ztacdfsim96.fmt"), numSim, 1, zetaDraw);
    save(stage, dir, kestrune45::inputFile("healsimh.fmt"), rows, numSim, healthMen);
    save(stage, dir, kestrune45::inputFile("healsimw.fmt"), rows, numSim, healthWomen);
    save(stage, dir, kestrune45::inputFile("mstatsim.fmt"), rows, numSim, status);
    save(stage, dir, kestrune45::inputFile("xicdfsim.fmt"), rows, numSim, xiDraw);
    save(stage, dir, kestrune45::inputFile("epscdfsim.fmt"), rows, numSim, epsDraw);
}

}  // namespace

int main(int argc, char** argv) {
    return kestrune::runTool("kestrune45-demo-inputs", [&] {
        CLI::App app{"Writes a complete, realistic kestrune45 input set into DIR", "kestrune45-demo-inputs"};
        std::string dir;
        int numSim = 3000, numSimPeriods = 10;
        uint64_t seed = 4520;
        app.add_option("DIR", dir, "Directory to write the input files into (created if missing)")->required();
        app.add_option("--people", numSim, "Number of simulated individuals (numSim)")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        // The option's earlier name, kept for the scripts that use it; not in the help.
        app.add_option("--sample", numSim)->check(CLI::NonNegativeNumber)->group("");
        app.add_option("--periods", numSimPeriods, "Simulated periods after period 0 (numSimPeriods)")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_option("--seed", seed, "Seed of the sample's random numbers")->capture_default_str();
        if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
        kestrune::createDirectories(dir);
        const kestrune::inputs::InputSet model =
            kestrune::inputs::modelInputs(kestrune::knownModels(), kDemoToml, kDemoTomlSource, numSim, numSimPeriods);
        // The whole set is put in place together: an earlier set stays whole until then.
        kestrune::OutputStage stage;
        kestrune::inputs::stageInputs(stage, model, dir);
        writeSample(stage, dir, model, numSim, numSimPeriods, seed);
        stage.commit();
        return 0;
    });
}
