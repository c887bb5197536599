/*
 * Draws a synthetic sample of people and their yearly histories and adds it to the model inputs
 * built from the demo TOML text. One Random stream, seeded from the options, feeds the whole
 * sample, so the order and number of draws are part of the result: a draw added, dropped or moved
 * changes the values after it. makeDemoInputs joins the two halves in memory; writeDemoInputs
 * stages that same list and commits it at the end.
 */
#include "kestrune20/demo_data.h"

#include <algorithm>
#include <cmath>

#include "formats/output_stage.h"
#include "driver/run_frame.h"
#include "demo_toml.h"
#include "kestrune20/description.h"
#include "formats/named_inputs.h"

namespace kestrune20 {

namespace {

using kestrune::Matrix;

// splitmix64: small, fast, and fully specified.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // The state moves by a fixed step with 64-bit wraparound and only the copy z is mixed, so a
    // seed of 0 also gives a varied sequence.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform on (0, 1), never 0 or 1.
    double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
    // Standard normal by Box-Muller (one of the pair).
    double normal() {
        // The declarators are evaluated left to right, which fixes the role of each draw; u1 is
        // above 0, so the logarithm stays finite.
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    uint64_t state_;
};

// The row count is taken before the move, since v no longer holds the values afterwards.
Matrix column(std::vector<double> v) {
    Matrix m;
    m.rows = static_cast<int32_t>(v.size());
    m.cols = 1;
    m.data = std::move(v);
    return m;
}

constexpr int kDemoPeriods = 33;
constexpr int kAgeMin = 70;
constexpr int kAgeMax = kAgeMin + kDemoPeriods - 1;  // 102

// The demo TOML file names kestrune20's set: its description is the one model read.
constexpr const kestrune::ModelDescription* kDemoModels[] = {&described::kDescription};

// Parameters and profile coefficients: the committed demo TOML file, built in.
void modelInputs(std::vector<std::pair<std::string, Matrix>>& files, const DemoOptions& o) {
    for (auto& f : kestrune::inputs::modelInputs(kDemoModels, kDemoToml, kDemoTomlSource, o.people, o.periods).files)
        files.emplace_back(f.name, std::move(f.matrix));
}

void simulationInputs(std::vector<std::pair<std::string, Matrix>>& files, const DemoOptions& o) {
    Random rng(o.seed);
    const int n = o.people;
    const int rows = o.periods + 1;
    // Widened before the product, so that it is not formed in int; 3000 people and 10 periods give
    // 11 rows and 33,000 cells.
    const std::size_t cells = static_cast<std::size_t>(rows) * n;
    std::vector<double> pisim(n), agesim(n), cohsim(n), ztacdf(n);
    std::vector<double> healh(cells, 0.0), healw(cells, 0.0), mstat(cells, 0.0), xicdf(cells), epscdf(cells);

    for (int i = 0; i < n; ++i) {
        const double pi = rng.uniform();
        pisim[i] = pi;
        // The power above 1 pulls draws towards 0: a draw of 0.5 gives 21 * 0.379 = 7.96, so age
        // 77.
        agesim[i] = kAgeMin + std::floor(21 * std::pow(rng.uniform(), 1.4));  // 70 .. 90, more of the young
        const bool woman = rng.uniform() < 0.62;
        // Cash on hand: log-normal, richer with permanent income, a long right tail.
        const double logCash = 8.9 + 3.6 * pi + 1.1 * rng.normal();
        cohsim[i] = std::clamp(std::exp(logCash), 2700.0, 1500000.0);
        ztacdf[i] = rng.uniform();

        const bool notInSample = rng.uniform() < 0.012;
        const double status = notInSample ? 3 : (woman ? 2 : 1);
        // At age 80 with pi 0.5 the chance of starting in bad health is 0.25 + 0.10 - 0.075 =
        // 0.275.
        int bad = rng.uniform() < 0.25 + 0.01 * (agesim[i] - kAgeMin) - 0.15 * pi ? 1 : 0;
        bool alive = true;
        for (int t = 0; t < rows; ++t) {
            const double age = agesim[i] + t;
            if (t > 0 && alive) {
                // Health moves first, then survival to this period.
                const double toBad = bad ? 0.7 : 0.1 + 0.006 * (age - kAgeMin);
                bad = rng.uniform() < toBad ? 1 : 0;
                const double q = 0.02 * std::exp(0.085 * (age - kAgeMin)) * (bad ? 1.8 : 1.0) *
                                 (woman ? 0.7 : 1.0) * (1.3 - 0.6 * pi);
                // The draw stands first so that it is taken even past the last model age; the
                // other order would skip it and shift the stream.
                if (rng.uniform() < q || age > kAgeMax) alive = false;
            }
            const std::size_t c = static_cast<std::size_t>(t) * n + i;
            // Status 3 holds in every row of such a person, whatever the survival draws say.
            mstat[c] = notInSample ? 3 : (alive ? status : 0);
            (woman ? healw : healh)[c] = bad;
            xicdf[c] = rng.uniform();
            epscdf[c] = rng.uniform();
        }
    }
    std::vector<double> rorshk(rows);
    for (double& r : rorshk) r = 0.05 * rng.normal();

    files.emplace_back(inputFile("pisim96.fmt"), column(pisim));
    files.emplace_back(inputFile("agesim96.fmt"), column(agesim));
    files.emplace_back(inputFile("cohsim96.fmt"), column(cohsim));
    files.emplace_back(inputFile("healsimh.fmt"), column(healh));
    files.emplace_back(inputFile("healsimw.fmt"), column(healw));
    files.emplace_back(inputFile("mstatsim.fmt"), column(mstat));
    files.emplace_back(inputFile("ztacdfsim96.fmt"), column(ztacdf));
    files.emplace_back(inputFile("xicdfsim.fmt"), column(xicdf));
    files.emplace_back(inputFile("epscdfsim.fmt"), column(epscdf));
    files.emplace_back(inputFile("rorshk.fmt"), column(rorshk));
}

}  // namespace

std::vector<std::pair<std::string, Matrix>> makeDemoInputs(const DemoOptions& options) {
    std::vector<std::pair<std::string, Matrix>> files;
    modelInputs(files, options);
    simulationInputs(files, options);
    return files;
}

void writeDemoInputs(const std::string& dir, const DemoOptions& options) {
    const auto files = makeDemoInputs(options);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.first);
    kestrune::OutputStage stage;
    // The stage gets the full list of names before the first matrix is saved, and an exception on
    // the way leaves commit uncalled.
    stage.addDirectory(dir, names);
    for (const auto& [name, m] : files) kestrune::saveMatrix(stage, dir, name, m.rows, m.cols, m.data.data());
    stage.commit();
}

}  // namespace kestrune20
