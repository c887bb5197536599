// Whole estimations on a toy model with linear moments: the estimate and
// its standard errors against the closed form, the result files, resume
// from a cut log, a run refused mid-search, and each bad input refused by
// name before any run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "estimate/diagnostics.h"
#include "estimate/estimate_command.h"
#include "estimate/estimation_config.h"
#include "estimate/estimation_manifest.h"
#include "test_dir.h"
#include "toy_runner.h"

namespace kestrune::estimate {
namespace {

using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;
using testing::ToyRunner;

// Indices into this list are used throughout: kA holds two coefficients for each moment in this
// order, and kB, kData and kVar one value each. Moment 0 has variance 0.01 and moment 1 has 0.04.
const std::vector<std::string> kMoments = {"medianAssets:70-74:1", "medianAssets:75-79:1", "floorShare:70-74:1",
                                           "meanConsumption:70-74:1"};
// m = A (beta, nu) + b.
const std::vector<double> kA = {10, 1, 20, -1, 5, 0, 0, 1};
// The last moment carries a constant, so a formula that forgets to subtract b from the data gives
// another estimate. At (0.95, 3) the moments are 12.5, 16, 4.75 and 5.
const std::vector<double> kB = {0, 0, 0, 2};
// No (beta, nu) meets all four values at once, so the criterion stays above zero at its minimum
// and the test of the 4 - 2 = 2 over-identifying restrictions has something to measure.
const std::vector<double> kData = {12.1, 16.7, 4.78, 4.55};
const std::vector<double> kVar = {0.01, 0.04, 0.01, 0.02};

// Each call gives a new runner with its own count of calls, which is how the tests tell runs made
// from runs replayed.
ToyRunner toy() { return ToyRunner({"beta", "nu"}, {0.95, 3.0}, kMoments, kA, kB); }

std::string dataCsv() {
    std::string t = "moment,value,variance\n";
    for (std::size_t j = 0; j < kMoments.size(); ++j) {
        char line[120];
        // Seventeen significant digits bring a double back unchanged, so the estimator works from
        // the same numbers as the closed form in this file.
        std::snprintf(line, sizeof line, "%s,%.17g,%.17g\n", kMoments[j].c_str(), kData[j], kVar[j]);
        t += line;
    }
    return t;
}

std::string toml(const std::string& extra = "", const std::string& beta = "start = 0.93\nlower = 0.90\nupper = 0.99",
                 const std::string& optimizer = "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10") {
    return "program = \"kestrune45\"\ninputs = \"inputs.toml\"\ndata = \"data.csv\"\noutput = \"out\"\n"
           "data_people = 100\n" +
           extra + "\n[[parameter]]\nname = \"beta\"\n" + beta +
           "\n\n[[parameter]]\nname = \"nu\"\nstart = 2.8\nlower = 1.0\nupper = 5.0\n\n[optimizer]\n" + optimizer +
           "\n";
}

// One estimation directory, removed or kept as TempDir decides. The TOML names inputs.toml, but
// that file is written here by the manifest test alone; the toy model does not need it.
struct Files {
    TempDir dir;
    std::string config;
    explicit Files(const std::string& tomlText, const std::string& data = dataCsv()) {
        config = dir.file("estimate.toml");
        writeText(config, tomlText);
        writeText(dir.file("data.csv"), data);
    }
};

// Passing true takes up the log in the output directory; with the default, a directory that
// already holds a log is refused.
CommandOptions quiet(bool resume = false) {
    CommandOptions o;
    o.progress = false;
    o.sync = false;
    o.resume = resume;
    return o;
}

// The closed form: theta* = (A'WA)^-1 A'W (d - b), V = s (A'WA)^-1 with W = Omega^-1.
struct ClosedForm {
    double theta[2], se[2];
};

// Gives beta of about 0.9592 and nu of about 2.5166, both strictly inside the default bounds, with
// standard errors of about 0.0077 and 0.0873. No bound binds, so a constrained search has to
// arrive at the same point.
ClosedForm closedForm() {
    double h[2][2] = {{0, 0}, {0, 0}}, r[2] = {0, 0};
    for (int j = 0; j < 4; ++j)
        for (int a = 0; a < 2; ++a) {
            // Accumulates A'W(d - b), with W the inverse variances on the diagonal. kA is stored
            // row by row, so moment j's coefficient on parameter a is at 2 * j + a. The sums come
            // to 22840 and 920.
            r[a] += kA[2 * j + a] * (kData[j] - kB[j]) / kVar[j];
            // Accumulates A'WA, here 22500 and 175 on the diagonal and 500 off it.
            for (int b = 0; b < 2; ++b) h[a][b] += kA[2 * j + a] * kA[2 * j + b] / kVar[j];
        }
    const double det = h[0][0] * h[1][1] - h[0][1] * h[1][0];
    // The variance is inflated for simulation noise by one plus the ratio of data people to
    // simulated people: 100 from the TOML over 400 in the toy's sample gives 1.25.
    const double s = 1 + 100.0 / 400;
    ClosedForm c;
    // The 2 x 2 system solved by its inverse. For beta this is (175 * 22840 - 500 * 920) /
    // 3687500, about 0.9592.
    c.theta[0] = (h[1][1] * r[0] - h[0][1] * r[1]) / det;
    c.theta[1] = (h[0][0] * r[1] - h[1][0] * r[0]) / det;
    // The inverse of a 2 x 2 matrix swaps the diagonal entries, so beta's variance uses h[1][1]
    // and nu's uses h[0][0].
    c.se[0] = std::sqrt(s * h[1][1] / det);
    c.se[1] = std::sqrt(s * h[0][0] / det);
    return c;
}

// Omega of the toy's data: kVar on the diagonal, moments 0 and 1 correlated 0.5.
const double kC01 = 0.5 * std::sqrt(kVar[0] * kVar[1]);

// The file has a header with the moment names and then one named row for each moment, in the same
// order, since a covariance whose moments differ from the data's is refused.
std::string covarianceCsv() {
    std::string cov = "moment";
    for (const std::string& m : kMoments) cov += "," + m;
    cov += "\n";
    for (std::size_t i = 0; i < kMoments.size(); ++i) {
        cov += kMoments[i];
        for (std::size_t j = 0; j < kMoments.size(); ++j) {
            char v[40];
            // i + j is 1 for the cells (0,1) and (1,0) and for no others, so the matrix comes out
            // symmetric. Their value is 0.5 * sqrt(0.01 * 0.04) = 0.01.
            std::snprintf(v, sizeof v, ",%.17g", i == j ? kVar[i] : (i + j == 1 ? kC01 : 0.0));
            cov += v;
        }
        cov += "\n";
    }
    return cov;
}

// The first row of the log whose phase is `phase` (0: none).
int firstRowOf(const std::string& path, const std::string& phase) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    // min over no rows is NULL, which coalesce turns into 0. Evaluations are numbered from 1, so 0
    // cannot be mistaken for a real row. An aggregate query gives one row even when nothing
    // matches, so a single step is enough.
    sqlite3_prepare_v2(db, "SELECT coalesce(min(evaluation), 0) FROM evaluations WHERE phase = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, phase.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Counts the rows of every phase, failed evaluations included, so the tests can set it against the
// number of model runs.
int logRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM evaluations", -1, &s, nullptr);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Three derivative-free searches must reach the same minimum. The tolerance xtol_rel is set far
// below the ones checked here, so that the differences measured are not just an early stop.
TEST(Estimation, LinearMomentsGiveTheClosedForm) {
    for (const char* algorithm : {"bobyqa", "neldermead", "sbplx"}) {
        Files f(toml("", "start = 0.93\nlower = 0.90\nupper = 0.99",
                     std::string("algorithm = \"") + algorithm + "\"\nmax_evaluations = 2000\nxtol_rel = 1e-12"));
        const ToyRunner runner = toy();
        const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
        const ClosedForm c = closedForm();
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(r.estimate[k], c.theta[k], 1e-7 * std::fabs(c.theta[k])) << algorithm;
            // The moments are linear in the parameters, so differences give the exact Jacobian up
            // to rounding and the standard errors can be held to the closed form this tightly.
            EXPECT_NEAR(r.inference.standardErrors[k], c.se[k], 1e-6 * c.se[k]) << algorithm;
        }
        EXPECT_EQ(r.inference.degreesOfFreedom, 2);
        // The runs reported, the runs the model counted and the rows in the log (checked next)
        // must agree. The runs for the Jacobian count as well, so a point run without being logged
        // would show here.
        EXPECT_EQ(r.evaluations, runner.calls.load());
        EXPECT_EQ(logRows(f.dir.file("out/evaluations.sqlite")), r.evaluations);
    }
}

// A full weighting matrix from a CSV file: the estimate is the weighted
// least-squares solution (A'WA)^-1 A'W (d - b) of that W.
TEST(Estimation, FullWeightingMatrix) {
    // Symmetric, with entries off the diagonal that tie moments 0 and 1 and moments 1 and 3
    // together. An estimator that read the diagonal alone would land on another estimate.
    const double w[4][4] = {{50, 10, 0, 0}, {10, 25, 0, 5}, {0, 0, 100, 0}, {0, 5, 0, 50}};
    std::string csv;
    // to_string writes six decimals, which is exact for these whole numbers.
    for (const auto& row : w) csv += std::to_string(row[0]) + "," + std::to_string(row[1]) + "," +
                                     std::to_string(row[2]) + "," + std::to_string(row[3]) + "\n";
    Files f(toml("weights = \"w.csv\""));
    writeText(f.dir.file("w.csv"), csv);
    const ToyRunner runner = toy();
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
    double h[2][2] = {{0, 0}, {0, 0}}, q[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int a = 0; a < 2; ++a) {
                // With a full W each moment's coefficient meets every other moment's gap, so both
                // sums run over pairs (i, j) where the closed form above needs a single index.
                q[a] += kA[2 * i + a] * w[i][j] * (kData[j] - kB[j]);
                for (int b = 0; b < 2; ++b) h[a][b] += kA[2 * i + a] * w[i][j] * kA[2 * j + b];
            }
    const double det = h[0][0] * h[1][1] - h[0][1] * h[1][0];
    EXPECT_NEAR(r.estimate[0], (h[1][1] * q[0] - h[0][1] * q[1]) / det, 1e-7);
    EXPECT_NEAR(r.estimate[1], (h[0][0] * q[1] - h[1][0] * q[0]) / det, 1e-6);
    // Checks one entry off the diagonal directly: row 1, column 3 of the file has to arrive in
    // that place.
    EXPECT_EQ(r.targets.weights(1, 3), 5.0);
}

// The best of three starts must be the closed form's minimum. The log is then read to see that the
// starts were really different points and that each of them searched.
TEST(Estimation, MultiStartFromSobolPoints) {
    Files f(toml("", "start = 0.93\nlower = 0.90\nupper = 0.99",
                 "algorithm = \"neldermead\"\nmax_evaluations = 400\nxtol_rel = 1e-12\nstarts = 3"));
    const ToyRunner runner = toy();
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
    const ClosedForm c = closedForm();
    EXPECT_NEAR(r.estimate[0], c.theta[0], 1e-7);
    EXPECT_NEAR(r.estimate[1], c.theta[1], 1e-6);
    EXPECT_EQ(r.starts, 3);
    sqlite3* db = nullptr;
    sqlite3_open(f.dir.file("out/evaluations.sqlite").c_str(), &db);
    sqlite3_stmt* s = nullptr;
    // The second start is Sobol point 1, the middle of the bounds.
    sqlite3_prepare_v2(db, "SELECT beta, nu FROM evaluations WHERE start = 2 ORDER BY evaluation LIMIT 1", -1, &s,
                       nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The middle of beta's bounds is (0.90 + 0.99) / 2 = 0.945, and of nu's (1 + 5) / 2 = 3.
    // Neither equals the configured start of 0.93 and 2.8, so a second start that merely repeated
    // the first would fail.
    EXPECT_DOUBLE_EQ(sqlite3_column_double(s, 0), 0.945);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(s, 1), 3.0);
    sqlite3_finalize(s);
    // Limited to the search phase, so the Jacobian's rows cannot make up for a start that ran no
    // search.
    sqlite3_prepare_v2(db, "SELECT count(DISTINCT start) FROM evaluations WHERE phase = 'search'", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 3);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The starts' searches at once, each start's runs elsewhere (as on the
// ranks of mpirun): the same estimate and result files as one after another.
TEST(Estimation, ConcurrentStartsGiveTheSameResults) {
    // The same text configures both estimations, so what is left to differ is where and in what
    // order the runs take place.
    const std::string optimizer = "algorithm = \"neldermead\"\nmax_evaluations = 60\nxtol_rel = 1e-8\nstarts = 4";
    Files one(toml("", "start = 0.93\nlower = 0.90\nupper = 0.99", optimizer));
    const ToyRunner a = toy();
    const EstimationResult r = estimateCommand(readEstimationConfig(one.config), a, quiet());

    Files spread(toml("", "start = 0.93\nlower = 0.90\nupper = 0.99", optimizer));
    const ToyRunner b = toy();
    // Atomic because the starts are searched at once and the callback may be entered from several
    // threads.
    std::atomic<int> elsewhere{0};
    CommandOptions o = quiet();
    // The two integers handed in with the point are not needed, as the toy's result depends on the
    // point alone. The callback runs the same toy that the command is given.
    o.starts = [&](const std::vector<double>& x, int, int) {
        ++elsewhere;
        return b.evaluate({"beta", "nu"}, x, 1);
    };
    const EstimationResult s = estimateCommand(readEstimationConfig(spread.config), b, o);
    // More than four calls from four starts means that the callback carried runs of the searches
    // and not just one point for each start.
    EXPECT_GT(elsewhere.load(), 4);
    // Exact equality of doubles, not closeness: the order in which concurrent starts finish must
    // not reach the result, not even through rounding.
    EXPECT_EQ(s.estimate, r.estimate);
    EXPECT_EQ(s.bestStart, r.bestStart);
    EXPECT_EQ(s.evaluations, r.evaluations);
    for (const char* f : {"estimates.csv", "moments.csv", "sensitivity.csv"})
        EXPECT_EQ(readText(spread.dir.file(std::string("out/") + f)), readText(one.dir.file(std::string("out/") + f)));
}

// Checks the headers in full, since other programs may read the columns by name or place, but the
// values only where the configuration or the data fix them.
TEST(Estimation, ResultFiles) {
    Files f(toml());
    const ToyRunner runner = toy();
    estimateCommand(readEstimationConfig(f.config), runner, quiet());
    const auto out = [&](const char* n) { return readText(f.dir.file(std::string("out/") + n)); };
    const std::vector<std::string> est = kestrune::testing::lines(out("estimates.csv"));
    ASSERT_EQ(est.size(), 3u);
    EXPECT_EQ(est[0], "parameter,estimate,std_error,start,lower,upper,ci_lower,ci_upper");
    EXPECT_EQ(est[1].rfind("beta,", 0), 0u);
    // The start and the bounds appear in their shortest form: the TOML's 0.90 is written as 0.9.
    EXPECT_NE(est[1].find(",0.93,0.9,0.99"), std::string::npos) << est[1];
    const std::vector<std::string> mom = kestrune::testing::lines(out("moments.csv"));
    ASSERT_EQ(mom.size(), 5u);
    EXPECT_EQ(mom[0], "moment,data,fitted,variance,weight");
    EXPECT_EQ(mom[1].rfind("medianAssets:70-74:1,12.1,", 0), 0u);
    // The weight is the inverse of the variance: 1 / 0.01 = 100.
    EXPECT_NE(mom[1].find(",0.01,100"), std::string::npos) << mom[1];
    const std::vector<std::string> sens = kestrune::testing::lines(out("sensitivity.csv"));
    ASSERT_EQ(sens.size(), 3u);
    // One column for each moment in the data file's order, with one row below for each parameter,
    // which gives the three lines required above.
    EXPECT_EQ(sens[0], "parameter," + kMoments[0] + "," + kMoments[1] + "," + kMoments[2] + "," + kMoments[3]);
    const std::string summary = out("summary.txt");
    EXPECT_NE(summary.find("with 2 degrees of freedom, p-value"), std::string::npos) << summary;
    EXPECT_NE(summary.find("stop reason: "), std::string::npos);
    EXPECT_NE(summary.find("Jacobian: central differences, step 0.01"), std::string::npos);
    for (const char* plot : {"fit_medianAssets.svg", "fit_floorShare.svg", "fit_meanConsumption.svg"})
        EXPECT_EQ(out(plot).rfind("<svg", 0), 0u) << plot;
    // medianAssets: two ages of income group 1, a data dot with its interval
    // each, a fitted ring each on one line through both (the legend shows a
    // dot and a ring).
    const std::string svg = out("fit_medianAssets.svg");
    const auto count = [&](const std::string& what) {
        int n = 0;
        // Goes on one character after each match, so repeated pieces of the drawing are all
        // counted.
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
        return n;
    };
    // Two data dots, one for each age, and one in the legend make three; the fitted rings below
    // add up the same way. A lost age or a missing legend entry changes the count.
    EXPECT_EQ(count("r=\"3.50\" fill=\"#"), 3);
    EXPECT_EQ(count("r=\"5.50\" fill=\"none\""), 3);
    EXPECT_EQ(count("<polyline"), 1);
    EXPECT_EQ(count(">bottom third, data</text>"), 1);
    EXPECT_EQ(count(">75-79</text>"), 1);
    // A second estimation into the same directory is refused: its log exists.
    EXPECT_THROW(estimateCommand(readEstimationConfig(f.config), runner, quiet()), FileError);
}

// sha256sum's digest of a file: a check independent of the build's own.
std::string sha256sumOf(const std::string& path) {
    // The tool prints the 64 hex digits first and then the file name, so reading 64 characters
    // gives the digest alone. If the tool cannot be started the string comes out shorter, and the
    // comparison in the manifest test fails.
    FILE* p = popen(("sha256sum '" + path + "'").c_str(), "r");
    char hex[65] = {};
    const std::size_t n = p ? std::fread(hex, 1, 64, p) : 0;
    if (p) pclose(p);
    return std::string(hex, n);
}

// The manifest's list of inputs is checked to be complete: the TOML, the data, the model's inputs
// and the file those inputs refer to, each with the digest of its contents.
TEST(Estimation, ManifestCommittedWithTheResults) {
    Files f(toml());
    // The model's named inputs referring to a file beside them, and to one
    // that does not exist (not a file the run reads).
    writeText(f.dir.file("inputs.toml"), "[sample]\nassets = \"sample.fmt\"\nother = \"missing.fmt\"\n");
    writeText(f.dir.file("sample.fmt"), "1 1\n0.5\n");
    const EstimationConfig config = readEstimationConfig(f.config);
    const Manifest m = estimationManifest(config, utcTimestamp(), {f.config, "--threads", "2"}, 2, false, true, 1);
    CommandOptions o = quiet();
    // The options hold a pointer, so the manifest has to live until the command has returned.
    o.manifest = &m;
    const ToyRunner runner = toy();
    estimateCommand(config, runner, o);
    std::string json = readText(f.dir.file("out/manifest.json"));
    // Blanks and line breaks are removed so that the searches below do not depend on how the JSON
    // is indented. They would be removed inside strings too, but the strings looked for contain
    // none.
    std::erase_if(json, [](char c) { return c == ' ' || c == '\n'; });
    for (const char* key : {"\"program\":\"kestrune-estimate\"", "\"solver\":\"continuous\"",
                            "\"program\":\"kestrune45\"", "\"threads\":2", "\"exit_status\":0",
                            "\"arguments\":[", "\"--threads\",\"2\"]"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
    std::string inputs;
    // The order is part of the check. The expected list is compared as one piece between its
    // brackets, so an extra entry such as missing.fmt would break the match.
    for (const char* file : {"estimate.toml", "data.csv", "inputs.toml", "sample.fmt"})
        inputs += std::string(inputs.empty() ? "" : ",") + "{\"file\":\"" + file + "\",\"sha256\":\"" +
                  sha256sumOf(f.dir.file(file)) + "\"}";
    EXPECT_NE(json.find("\"inputs\":[" + inputs + "]"), std::string::npos) << json;
    // Without a manifest asked for, the estimation writes none.
    Files g(toml());
    // Uses the same options without a manifest, in a directory of its own, so that no file from
    // the first estimation can be found there.
    estimateCommand(readEstimationConfig(g.config), runner, quiet());
    EXPECT_FALSE(std::filesystem::exists(g.dir.file("out/manifest.json")));
}

// One stage cut halfway, and two-step cut in its second stage (whose rows
// repeat points of the first, scored again).
TEST(Estimation, ResumeFromACutLogGivesTheSameEstimate) {
  for (const bool twoStep : {false, true}) {
    // Both settings go together, as the two-step weighting needs the data's full covariance. The
    // covariance file is written in either case, and the one-stage configuration does not refer to
    // it.
    const std::string extra = twoStep ? "data_covariance = \"cov.csv\"\nweighting = \"two-step\"" : "";
    Files full(toml(extra));
    writeText(full.dir.file("cov.csv"), covarianceCsv());
    const ToyRunner first = toy();
    const EstimationResult a = estimateCommand(readEstimationConfig(full.config), first, quiet());
    const std::string log = full.dir.file("out/evaluations.sqlite");
    const int rows = logRows(log);
    // With too few rows a cut would leave nothing worth replaying or nothing left to run.
    ASSERT_GT(rows, 10);

    // The log of the same estimation killed after `kept` evaluations.
    Files cut(toml(extra));
    writeText(cut.dir.file("cov.csv"), covarianceCsv());
    // The estimation has not run here, so its output directory has to exist before the log can be
    // copied into it. Copying the .sqlite file alone is enough because a finished estimation
    // leaves no rows in the -wal file.
    std::filesystem::create_directory(cut.dir.file("out"));
    const std::string cutLog = cut.dir.file("out/evaluations.sqlite");
    std::filesystem::copy_file(log, cutLog);
    // The two-step cut keeps the second search's first four rows, from its first number to that
    // number plus three, so the whole first stage is replayed. The other case keeps half: with 41
    // rows, 20 stay.
    const int kept = twoStep ? firstRowOf(log, "search 2") + 3 : rows / 2;
    ASSERT_LT(kept, rows);
    sqlite3* db = nullptr;
    sqlite3_open(cutLog.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM evaluations WHERE evaluation > " + std::to_string(kept)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const ToyRunner second = toy();
    const EstimationResult b = estimateCommand(readEstimationConfig(cut.config), second, quiet(true));
    // Equality to the last bit. The resumed search takes the replayed criteria in place of runs,
    // so it must go through the same points as the uninterrupted one.
    EXPECT_EQ(b.estimate, a.estimate);
    EXPECT_EQ(b.inference.standardErrors, a.inference.standardErrors);
    if (twoStep) {
        // Every point run once over both runs: the kept rows' points replayed.
        EXPECT_EQ(second.calls.load() + b.replayed, first.calls.load());
        EXPECT_EQ(b.firstStage.estimate, a.firstStage.estimate);
    } else {
        // In one stage each row stands for one run, so the resume makes exactly the missing ones.
        // In two steps that count would be wrong, because second-stage rows can reuse a run of the
        // first stage.
        EXPECT_EQ(second.calls.load(), rows - kept);
        EXPECT_EQ(b.replayed, kept);
    }
    // The resumed log ends as long as the full one, so the replayed evaluations were not appended
    // a second time.
    EXPECT_EQ(logRows(cutLog), rows);
    EXPECT_EQ(readText(cut.dir.file("out/estimates.csv")), readText(full.dir.file("out/estimates.csv")));
    EXPECT_EQ(readText(cut.dir.file("out/moments.csv")), readText(full.dir.file("out/moments.csv")));

    // Resuming a finished estimation runs nothing.
    const ToyRunner third = toy();
    // By now the log is complete, so both the search and the Jacobian come from it and a new
    // runner stays at zero calls.
    estimateCommand(readEstimationConfig(cut.config), third, quiet(true));
    EXPECT_EQ(third.calls.load(), 0);
  }
}

// The Jacobian's runs handed to another batch runner (as the ranks of
// mpirun take them), run there in another order: the same results to the bit.
TEST(Estimation, AnotherBatchRunnerGivesTheSameResults) {
    // The reference: the same estimation without a batch callback.
    Files local(toml());
    const ToyRunner a = toy();
    const EstimationResult r = estimateCommand(readEstimationConfig(local.config), a, quiet());

    Files spread(toml());
    const ToyRunner b = toy();
    // Records the size of each batch handed over, so the test can see how the runs were grouped as
    // well as that the results agree.
    std::vector<std::size_t> batches;
    CommandOptions o = quiet();
    o.batch = [&](const std::vector<std::vector<double>>& points, int) {
        batches.push_back(points.size());
        std::vector<Evaluation> out(points.size());
        // Runs the points from last to first but stores each result at its own index. The results
        // have to come back in the order of the points; the order of running is free. The test
        // sits before the decrement, so the unsigned index ends at 0 without wrapping.
        for (std::size_t i = points.size(); i-- > 0;) out[i] = b.evaluate({"beta", "nu"}, points[i], 1);
        return out;
    };
    const EstimationResult s = estimateCommand(readEstimationConfig(spread.config), b, o);
    // One batch for the whole estimation, holding the central differences: two parameters, each
    // moved up and down, make four points.
    EXPECT_EQ(batches, std::vector<std::size_t>{4});
    EXPECT_EQ(s.estimate, r.estimate);
    EXPECT_EQ(s.inference.standardErrors, r.inference.standardErrors);
    for (const char* f : {"estimates.csv", "moments.csv", "sensitivity.csv"})
        EXPECT_EQ(readText(spread.dir.file(std::string("out/") + f)), readText(local.dir.file(std::string("out/") + f)));
}

// A search stopped early, then Gauss-Newton on the moments (curved: every
// moment gains 40 beta^2): the long search's optimum, its runs logged as
// "refine"; resumed from a log cut inside those runs, or with the batches
// run elsewhere in another order, the same results to the bit.
TEST(Estimation, GaussNewtonAfterTheSearch) {
    const std::string beta = "start = 0.93\nlower = 0.90\nupper = 0.99";
    // The reference is a long search without Gauss-Newton, because the curved model has no closed
    // form here to compare with.
    Files reference(toml("", beta, "algorithm = \"neldermead\"\nmax_evaluations = 3000\nxtol_rel = 1e-13"));
    ToyRunner longRunner = toy();
    // Every runner in this test needs the same curvature. With the default, a resumed or spread
    // estimation would mix points from two different models.
    longRunner.curvature = 40;
    const EstimationResult best = estimateCommand(readEstimationConfig(reference.config), longRunner, quiet());

    // Six evaluations are too few for the search to settle, so the remaining distance has to be
    // covered by the Gauss-Newton steps.
    const std::string optimizer = "algorithm = \"bobyqa\"\nmax_evaluations = 6\nxtol_rel = 1e-12\ngauss_newton = 20";
    Files f(toml("", beta, optimizer));
    ToyRunner runner = toy();
    runner.curvature = 40;
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
    EXPECT_GT(r.gaussNewtonMoves, 0);
    // One-sided on purpose: a criterion below the long search's is welcome, and 1e-9 allows for
    // rounding.
    EXPECT_LT(r.criterion, best.criterion + 1e-9);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(r.estimate[k], best.estimate[k], 1e-6 * std::fabs(best.estimate[k]));
    // The refinement's runs are counted and logged like those of the search, which is what makes a
    // resume inside them possible.
    EXPECT_EQ(r.evaluations, runner.calls.load());
    EXPECT_NE(readText(f.dir.file("out/summary.txt")).find("Gauss-Newton after the search: "), std::string::npos);
    const std::string log = f.dir.file("out/evaluations.sqlite");
    const int rows = logRows(log);
    sqlite3* db = nullptr;
    sqlite3_open(log.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT min(evaluation), count(*) FROM evaluations WHERE phase = 'refine'", -1, &st,
                       nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int firstRefine = sqlite3_column_int(st, 0);
    // Guarantees enough rows in this phase for the cut below, which keeps those numbered
    // firstRefine to firstRefine + 7.
    EXPECT_GE(sqlite3_column_int(st, 1), 10);
    sqlite3_finalize(st);
    sqlite3_close(db);

    Files cut(toml("", beta, optimizer));
    std::filesystem::create_directory(cut.dir.file("out"));
    const std::string cutLog = cut.dir.file("out/evaluations.sqlite");
    std::filesystem::copy_file(log, cutLog);
    // The cut falls inside the refinement: the search is replayed whole, eight rows of the
    // refinement after it, and the rest has to be run.
    const int kept = firstRefine + 7;
    ASSERT_LT(kept, rows);
    sqlite3_open(cutLog.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM evaluations WHERE evaluation > " + std::to_string(kept)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ToyRunner resumed = toy();
    resumed.curvature = 40;
    const EstimationResult b = estimateCommand(readEstimationConfig(cut.config), resumed, quiet(true));
    EXPECT_EQ(b.estimate, r.estimate);
    // The model is called for the missing rows alone, so the refinement resumed in the middle asks
    // again for the same points, bit for bit.
    EXPECT_EQ(resumed.calls.load(), rows - kept);

    Files spread(toml("", beta, optimizer));
    ToyRunner other = toy();
    other.curvature = 40;
    CommandOptions o = quiet();
    o.batch = [&](const std::vector<std::vector<double>>& points, int) {
        std::vector<Evaluation> out(points.size());
        // Runs backwards as in the batch test above, each result stored at its point's index.
        for (std::size_t i = points.size(); i-- > 0;) out[i] = other.evaluate({"beta", "nu"}, points[i], 1);
        return out;
    };
    estimateCommand(readEstimationConfig(spread.config), other, o);
    for (const char* name : {"estimates.csv", "moments.csv", "sensitivity.csv"}) {
        // The uninterrupted estimation's file is the standard for both the resumed and the spread
        // one.
        const std::string expected = readText(f.dir.file(std::string("out/") + name));
        EXPECT_EQ(readText(cut.dir.file(std::string("out/") + name)), expected) << name;
        EXPECT_EQ(readText(spread.dir.file(std::string("out/") + name)), expected) << name;
    }
}

// The log keeps each point's exact bits: a start of -0 (which SQLite's REAL
// would give back as +0) is taken from the log on resume, not run again.
TEST(Estimation, ResumeMatchesPointsToTheBit) {
    // The bounds are moved to include zero, since a start outside its bounds would be refused.
    const std::string nuAtMinusZero = "start = -0.0\nlower = -1.0\nupper = 5.0";
    std::string text = toml("", "start = 0.93\nlower = 0.90\nupper = 0.99",
                            "algorithm = \"bobyqa\"\nmax_evaluations = 5\nxtol_rel = 1e-10");
    text.replace(text.find("start = 2.8\nlower = 1.0\nupper = 5.0"), 34, nuAtMinusZero);
    Files f(text);
    const ToyRunner first = toy();
    estimateCommand(readEstimationConfig(f.config), first, quiet());
    // Removes the results and leaves the log, so the second command has to rebuild them from the
    // logged evaluations.
    for (const char* name : {"estimates.csv", "moments.csv", "sensitivity.csv", "summary.txt"})
        std::filesystem::remove(f.dir.file(std::string("out/") + name));
    const ToyRunner second = toy();
    estimateCommand(readEstimationConfig(f.config), second, quiet(true));
    // If the sign of zero were lost in the log, the starting point would not match its row and
    // would be run again, making this count at least one.
    EXPECT_EQ(second.calls.load(), 0);
}

// A model that refuses some points must not end the search, nor move its minimum, as long as the
// minimum lies where the model runs.
TEST(Estimation, RefusedRunsAreLoggedAndTheSearchGoesOn) {
    Files f(toml("", "start = 0.97\nlower = 0.90\nupper = 0.99"));
    ToyRunner runner = toy();
    // The start of 0.97 lies just below the limit and the minimum, about 0.959, further down. The
    // search can therefore meet refusals while it explores upwards and still reach the minimum.
    runner.refuseAbove = 0.972;
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
    EXPECT_GT(r.failed, 0);
    const ClosedForm c = closedForm();
    EXPECT_NEAR(r.estimate[0], c.theta[0], 1e-6);
    sqlite3* db = nullptr;
    sqlite3_open(f.dir.file("out/evaluations.sqlite").c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT status, message, criterion FROM evaluations WHERE status != 0 LIMIT 1", -1, &s,
                       nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Status 2 is the toy's refusal when the test sets no other. It is logged with its message,
    // unlike running out of memory, which ends the estimation.
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).rfind("toy model refuses", 0), 0u);
    // A refused run has no criterion, and the log says so with NULL instead of a number that could
    // be mistaken for a fit.
    EXPECT_EQ(sqlite3_column_type(s, 2), SQLITE_NULL);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Two moments are dropped for different reasons, one for its data variance and one for its cell
// size, and the summary has to give the reason for each by name.
TEST(Estimation, DroppedMomentsAreNamed) {
    std::string data = dataCsv();
    // Starts looking at floorShare because the first moment's line also ends in 0.01. The 5
    // characters replaced are 0.01 and the line break, so the row keeps its shape and gets
    // variance 0, which has no inverse to weight by.
    data.replace(data.find("0.01\n", data.find("floorShare")), 5, "0\n");
    Files f(toml("min_cell = 50"), data);
    ToyRunner runner = toy();
    // Index 1 in kMoments. 49 is one below the min_cell of 50, the largest count that still drops
    // the moment.
    runner.setCells(1, 49);  // medianAssets:75-79:1
    CommandOptions o = quiet();
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, o);
    // Moments 0 and 3 are left, in their old order. Two moments for two parameters leave no
    // degrees of freedom, hence the remark checked last.
    EXPECT_EQ(r.targets.names, (std::vector<std::string>{kMoments[0], kMoments[3]}));
    const std::string summary = readText(f.dir.file("out/summary.txt"));
    EXPECT_NE(summary.find("'floorShare:70-74:1' has variance 0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("'medianAssets:75-79:1' rests on 49 living person-periods"), std::string::npos);
    EXPECT_NE(summary.find("as many parameters as moments"), std::string::npos);
}

// Every case has to fail before the first model run, with a message that names the key, the moment
// or the file, and where it applies the line.
TEST(Estimation, BadInputRefusedByNameBeforeAnyRun) {
    const std::string good = dataCsv();
    struct Case {
        const char* what;
        // An empty data string stands for no data file at all, not for an empty one. The message
        // is a part of the error, not the whole text.
        std::string toml, data, message;
    };
    const std::string beta = "start = 0.93\nlower = 0.90\nupper = 0.99";
    const std::vector<Case> cases = {
        {"unknown parameter",
         toml("", beta) + "\n[[parameter]]\nname = \"gamma\"\nlower = 0\nupper = 1\n", good,
         "parameter 'gamma' is not a parameter of kestrune45"},
        {"bounds reversed", toml("", "start = 0.93\nlower = 0.99\nupper = 0.90"), good, "bounds reversed"},
        {"start outside", toml("", "start = 0.80\nlower = 0.90\nupper = 0.99"), good,
         "'parameter[1].start' (line 9) of 'beta' is outside its bounds"},
        {"moment not produced", toml(), good + "medianAssets:95-99:1,3,1\n",
         "line 6: moment 'medianAssets:95-99:1' is not a moment a kestrune45 run produces"},
        {"missing data file", toml(), "", "data.csv: no such file"},
        {"bad header", toml(), "moment,value\n", "the header must be 'moment,value,variance'"},
        {"bad value", toml(), good + "floorShare:75-79:1,abc,1\n", "the value of 'floorShare:75-79:1' is 'abc'"},
        {"short line", toml(), good + "floorShare:75-79:1,1\n", "line 6: holds 2 fields"},
        {"negative variance", toml(), good + "floorShare:75-79:1,1,-0.5\n",
         "the variance of 'floorShare:75-79:1' is negative"},
        {"nan variance", toml(), good + "floorShare:75-79:1,1,nan\n",
         "the variance of 'floorShare:75-79:1' is 'nan', not a finite number"},
        {"repeated moment", toml(), good + kMoments[0] + ",1,1\n", "repeats line 2"},
        {"unknown key", toml("tolerance = 3"), good, "'tolerance' (line 6) is not a key of an estimation"},
        {"bad algorithm", toml("", beta, "algorithm = \"lbfgs\""), good, "it must be bobyqa, neldermead or sbplx"},
        {"no data_people", "program = \"kestrune45\"\ninputs = \"i\"\ndata = \"data.csv\"\n[[parameter]]\n"
                           "name = \"beta\"\nlower = 0.9\nupper = 0.99\n",
         good, "'data_people' is missing"},
        {"weights of another size", toml("weights = \"w.csv\""), good, "the weighting matrix is 2 x 2"},
        {"no parameter", "program = \"kestrune45\"\ninputs = \"i\"\ndata = \"data.csv\"\ndata_people = 9\n", good,
         "'parameter' is missing"},
        {"no data", "program = \"kestrune45\"\ninputs = \"i\"\ndata_people = 9\n[[parameter]]\nname = \"beta\"\n"
                    "lower = 0.9\nupper = 0.99\n", good, "'data' is missing"},
        {"wrong program", "program = \"kestrune99\"\n", good, "'program' (line 1) is 'kestrune99'"},
        {"unknown weighting", toml("weighting = \"best\""), good, "it must be diagonal, identity, optimal or two-step"},
        {"weighting and weights", toml("weighting = \"identity\"\nweights = \"w.csv\""), good,
         "and 'weights' both choose the weighting"},
        {"optimal without covariance", toml("weighting = \"optimal\""), good, "needs the data moments' full covariance"},
        {"two-step without covariance", toml("weighting = \"two-step\""), good,
         "weighting = \"two-step\" needs the data moments' full covariance"},
        {"unknown collinear", toml("collinear = \"ignore\""), good, "it must be drop or keep"},
        {"ci_level of 1", toml("ci_level = 1"), good, "'ci_level' (line 6) must be above 0 and below 1"},
        {"missing covariance", toml("data_covariance = \"none.csv\""), good, "no such file (the covariance"},
        {"covariance of other moments", toml("data_covariance = \"w.csv\""), good, "the header must be 'moment'"},
        {"covariance out of order", toml("data_covariance = \"c.csv\""), good,
         "its moments are not those of"},
        {"covariance of other variances", toml("data_covariance = \"v.csv\""), good,
         "the variance of 'medianAssets:70-74:1' is 1.000000 here and 0.010000 in"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that neither a log nor a file of one case can affect
        // the next.
        TempDir dir;
        const std::string config = dir.file("estimate.toml");
        writeText(config, c.toml);
        // Left out for empty data, which is how the missing data file comes about.
        if (!c.data.empty()) writeText(dir.file("data.csv"), c.data);
        // Serves two cases: as weights it is 2 x 2 where four moments need 4 x 4, and as a
        // covariance it lacks the header.
        writeText(dir.file("w.csv"), "1,0\n0,1\n");
        // A well-formed covariance of a single moment, so its size is right for its own header but
        // its moments are not those of the data.
        writeText(dir.file("c.csv"), "moment," + kMoments[1] + "\n" + kMoments[1] + ",1\n");
        std::string v = "moment";
        for (const std::string& m : kMoments) v += "," + m;
        v += "\n";
        // The header and the order of the rows are right here, so the check of the variances is
        // reached. The first moment has variance 1 against 0.01 in the data file, and that is the
        // moment the message names.
        for (const std::string& m : kMoments) v += m + (m == kMoments[0] ? ",1,0,0,0\n" : ",0,0,0,0\n");
        writeText(dir.file("v.csv"), v);
        const ToyRunner runner = toy();
        try {
            estimateCommand(readEstimationConfig(config), runner, quiet());
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_EQ(runner.calls.load(), 0) << c.what;
        // The log must not be created before the checks are done, or a rerun with the input
        // corrected would be refused because a log exists.
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/evaluations.sqlite"))) << c.what;
    }
}

}  // namespace
}  // namespace kestrune::estimate

namespace kestrune::estimate {
namespace {

// Each diagnostic raised by an estimation built to raise it, and none on the
// well-posed toy; the summary carries them as warnings.
TEST(Estimation, DiagnosticsRaisedWhereTheyHold) {
    const std::string okBeta = "start = 0.93\nlower = 0.90\nupper = 0.99";
    // The numbers are chosen to raise one diagnostic each. An upper bound of 0.92 lies below the
    // unbounded minimum near 0.959, so beta ends on it; two columns of A that differ by one or two
    // parts in a million make G'WG nearly singular; a column of zeros makes it singular.
    struct Case {
        const char* what;
        std::vector<double> a;  // the toy's A
        std::string beta, optimizer, data;
        const char* diagnostic;  // a part of it; empty: none
        // An index into kMoments, with -1 for none. Such a moment is reported as a note and left
        // out of the warning about moments that no parameter moves.
        int fixedMoment = -1;    // the moment the toy calls fixed by the sample
        const char* note = "";   // a part of the summary's note
    } cases[] = {
        {"well posed", kA, okBeta, "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(), ""},
        {"a stop at a small max_evaluations", kA, okBeta, "algorithm = \"bobyqa\"\nmax_evaluations = 4", dataCsv(),
         "the search stopped without converging (max_evaluations reached)"},
        {"the minimum beyond a bound, the start on it", kA, "start = 0.90\nlower = 0.90\nupper = 0.92",
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(),
         "'beta' = 0.92 is at or within a Jacobian step of its upper bound 0.92"},
        {"a flat parameter", {10, 0, 20, 0, 5, 0, 0, 0}, okBeta,
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(), "G'WG is singular"},
        {"two parameters that move the moments alike", {10, 10.00001, 20, 20.00002, 5, 5.00001, 1, 1.000001}, okBeta,
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(), "G'WG is ill conditioned"},
        {"a moment no parameter moves", {10, 1, 20, -1, 0, 0, 0, 1}, okBeta,
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(),
         "1 moment no parameter moves (floorShare:70-74:1)"},
        {"a moment the sample fixes, and no parameter moves", {10, 1, 20, -1, 0, 0, 0, 1}, okBeta,
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(), "", 2,
         "note: 1 moment fixed by the simulated sample, not by the solution (floorShare:70-74:1)"},
        {"a moment the sample fixes, no parameter moves, and another one", {10, 1, 20, -1, 0, 0, 0, 0}, okBeta,
         "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10", dataCsv(),
         "1 moment no parameter moves (meanConsumption:70-74:1)", 2,
         "note: 1 moment fixed by the simulated sample, not by the solution (floorShare:70-74:1)"},
    };
    for (const Case& c : cases) {
        Files f(toml("", c.beta, c.optimizer), c.data);
        ToyRunner runner({"beta", "nu"}, {0.95, 3.0}, kMoments, c.a, kB);
        if (c.fixedMoment >= 0) {
            // One flag for each moment, all false but the chosen one. The last case has two
            // unmoved moments, of which just the one not flagged may appear in the warning.
            runner.sampleFixed.assign(kMoments.size(), false);
            runner.sampleFixed[c.fixedMoment] = true;
        }
        const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
        const std::string summary = readText(f.dir.file("out/summary.txt"));
        // Compares two truths, so it fails both when an expected note is missing and when a note
        // appears in a case that has none.
        EXPECT_EQ(summary.find("note: ") != std::string::npos, *c.note != 0) << c.what << ": " << summary;
        if (*c.note) {
            EXPECT_NE(summary.find(c.note), std::string::npos) << c.what << ": " << summary;
        }
        // An empty expectation is strict: no diagnostic of any kind may be raised. The other cases
        // allow further ones beside the expected one.
        if (!*c.diagnostic) {
            EXPECT_TRUE(r.diagnostics.empty()) << c.what << ": " << summary;
            continue;
        }
        bool found = false;
        // Looks through the whole list, as the case does not fix the position of the expected
        // text.
        for (const std::string& d : r.diagnostics) found = found || d.find(c.diagnostic) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << summary;
        // Checks the list's first entry, which need not be the one searched for, to see that the
        // diagnostics reach the summary as warnings.
        EXPECT_NE(summary.find(std::string("warning: ") + r.diagnostics.front()), std::string::npos) << c.what;
    }
}

// A search cut short whose Gauss-Newton iterations found no better point: the
// search's stop decides; Gauss-Newton's "no improvement" does not make it a minimum.
TEST(Estimation, DiagnosticOfASearchCutShortThatGaussNewtonDidNotMove) {
    struct Case {
        int iterations, moves;
        const char* search;
        const char* gaussNewton;
        const char* diagnostic;  // empty: none
    } cases[] = {
        {1, 0, "max_evaluations reached", "no improvement",
         "the search stopped without converging (max_evaluations reached) and Gauss-Newton found no better point"},
        {2, 1, "max_evaluations reached", "no improvement", ""},
        {1, 0, "xtol_rel reached", "no improvement", ""},
        {3, 3, "success", "max_iterations reached", "Gauss-Newton stopped without converging (max_iterations reached)"},
    };
    // The four cases cover the choice between the two stops. With no move the search's stop
    // counts, so max_evaluations warns and xtol_rel does not. After a move Gauss-Newton's own stop
    // counts: finding no further improvement is convergence, and reaching max_iterations is not.
    for (const Case& c : cases) {
        // Filled in by hand with just the fields that describe the stops; no model is run. The
        // Jacobian passed below is an empty matrix.
        EstimationResult r;
        r.gaussNewtonIterations = c.iterations;
        r.gaussNewtonMoves = c.moves;
        r.stopReason = c.search;
        r.gaussNewtonStop = c.gaussNewton;
        const std::vector<std::string> d = diagnosticsOf(r, DenseMatrix(0, 0), {}).warnings;
        // front on an empty vector is undefined, so the empty case is handled first.
        const std::string first = d.empty() ? "" : d.front();
        if (!*c.diagnostic)
            EXPECT_TRUE(d.empty()) << c.search << " / " << c.gaussNewton << ": " << first;
        else
            EXPECT_NE(first.find(c.diagnostic), std::string::npos) << first;
    }
}

// A moment the model cannot fit, with a variance far too small, carries
// nearly all of the criterion among 48: said; the same moment with an honest
// variance is not.
TEST(Estimation, DiagnosticOfOneMomentDominatingTheCriterion) {
    std::vector<std::string> names;
    // Two families, eight ages and three groups give the 48 moments. The first name made is
    // medianAssets:70-74:1, the one the diagnostic has to give.
    for (const char* family : {"medianAssets", "meanAssets"})
        for (const char* age : {"70-74", "75-79", "80-84", "85-89", "90-94", "95-99", "100-104", "all"})
            for (int g = 1; g <= 3; ++g) names.push_back(std::string(family) + ":" + age + ":" + std::to_string(g));
    const std::size_t m = names.size();
    std::vector<double> a(2 * m), b(m, 0);
    // Starts at 1, so moment 0 keeps zero coefficients and the model gives 0 for it whatever the
    // parameters. Moment 1, for example, gets the coefficients 2 and 0.5.
    for (std::size_t j = 1; j < m; ++j) a[2 * j] = 1.0 + static_cast<double>(j % 3), a[2 * j + 1] = 0.5 * (j % 5);
    struct Case {
        double variance;
        bool fullWeight;  // a weighting file with every entry set: not split by moment, so not said
        bool said;
    };
    // At the truth the other 47 moments add 0.01 squared over 1e-4, that is about 1 each. Moment 0
    // adds 1 / 1e-4 = 10000 with the small variance, over 99 percent of the total, and just 1 with
    // a variance of 1.
    for (const Case c : {Case{1e-4, false, true}, Case{1.0, false, false}, Case{1e-4, true, false}}) {
        const double variance = c.variance;
        std::string data = "moment,value,variance\n";
        for (std::size_t j = 0; j < m; ++j) {
            // The truth (0.95, 3), off by 0.01 alternately; moment 0 moves with nothing and is off by 1.
            const double value = j == 0 ? 1.0 : a[2 * j] * 0.95 + a[2 * j + 1] * 3.0 + (j % 2 ? 0.01 : -0.01);
            // Six decimals are enough here, as the smallest variance used, 0.0001, survives them.
            // The misses alternate in sign, so they do not all pull the parameters the same way:
            // moment 1 is 1.9 + 1.5 + 0.01 = 3.41.
            data += names[j] + "," + std::to_string(value) + "," + (j == 0 ? std::to_string(variance) : "1e-4") + "\n";
        }
        Files f(toml(c.fullWeight ? "weights = \"w.csv\"" : "", "start = 0.93\nlower = 0.90\nupper = 0.99",
                     "algorithm = \"bobyqa\"\nmax_evaluations = 200\nxtol_rel = 1e-10"),
                data);
        if (c.fullWeight) {
            std::string w;
            for (std::size_t i = 0; i < m; ++i)
                for (std::size_t j = 0; j < m; ++j)
                    w += std::string(i == j ? "10000" : "1") + (j + 1 < m ? "," : "\n");
            writeText(f.dir.file("w.csv"), w);
        }
        const ToyRunner runner({"beta", "nu"}, {0.95, 3.0}, names, a, b);
        const EstimationResult r = estimateCommand(readEstimationConfig(f.config), runner, quiet());
        bool found = false;
        for (const std::string& d : r.diagnostics)
            found = found || d.find("moment 'medianAssets:70-74:1' makes up") != std::string::npos;
        EXPECT_EQ(found, c.said) << "variance " << variance << ": " << readText(f.dir.file("out/summary.txt"));
    }
}

// The standard error wider than its bounds: the data ten thousand times as noisy.
TEST(Estimation, DiagnosticOfAStandardErrorWiderThanTheBounds) {
    std::string data = "moment,value,variance\n";
    // Scaling every variance by the same 1e6 leaves the minimum where it was and multiplies the
    // standard errors by 1000. Beta's goes from about 0.0077 to about 7.7, far wider than its
    // bounds, which are 0.09 apart.
    for (std::size_t j = 0; j < kMoments.size(); ++j)
        data += kMoments[j] + "," + std::to_string(kData[j]) + "," + std::to_string(kVar[j] * 1e6) + "\n";
    Files f(toml(), data);
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), toy(), quiet());
    bool found = false;
    for (const std::string& d : r.diagnostics)
        found = found || d.find("the standard error of 'beta'") != std::string::npos;
    EXPECT_TRUE(found);
}

// With the data moments' covariance the estimate and its standard error are
// the closed form's of the full Omega, with either weighting.
// Two-step reaches the efficient estimate and covariance c (A' Omega^-1 A)^-1
// from its diagonal first stage, with Hansen's J.
TEST(Estimation, FullCovarianceFromItsFile) {
    const double c01 = kC01;
    const std::string cov = covarianceCsv();
    // A simulation of four times the data's people whose own covariance is a
    // quarter of the data's: Omega + Omega_sim is c Omega, the same closed form.
    struct SimulatedToy : ToyRunner {
        // Differs from the plain toy only in offering a covariance of the simulated moments; the
        // moments themselves are the same, so both share one closed form.
        explicit SimulatedToy(std::vector<double> c)
            : ToyRunner({"beta", "nu"}, {0.95, 3.0}, kMoments, kA, kB), quarter(std::move(c)) {}
        std::vector<double> simulatedCovarianceAt(const std::vector<std::string>&, const std::vector<double>&,
                                                  int) const override {
            return quarter;
        }
        // A 4 x 4 matrix stored row by row, so entries 1 and 4 are the two equal ones off the
        // diagonal.
        std::vector<double> quarter;
    };
    std::vector<double> quarter(16, 0.0);
    // A quarter of Omega added to Omega makes 1.25 Omega, the same factor as 1 + 100 / 400 when no
    // simulated covariance is given. This is why one expected variance serves both kinds of
    // runner.
    for (int j = 0; j < 4; ++j) quarter[j * 4 + j] = kVar[j] / 4;
    quarter[1] = quarter[4] = c01 / 4;
    for (const auto& [weighting, simulated] : {std::pair{"diagonal", false}, std::pair{"optimal", false},
                                               std::pair{"diagonal", true}, std::pair{"optimal", true},
                                               std::pair{"two-step", false}, std::pair{"two-step", true}}) {
        Files f(toml(std::string("data_covariance = \"cov.csv\"\nweighting = \"") + weighting + "\""));
        writeText(f.dir.file("cov.csv"), cov);
        const SimulatedToy withSimulation(quarter);
        const ToyRunner without = toy();
        // The cast gives both branches of the conditional the type const ToyRunner, so the runner
        // is chosen by reference and the overridden covariance is still reached through the
        // virtual call.
        const EstimationResult r = estimateCommand(readEstimationConfig(f.config),
                                                   simulated ? static_cast<const ToyRunner&>(withSimulation) : without,
                                                   quiet());
        EXPECT_EQ(r.inference.simulatedCovariance, simulated);
        // The closed form with Omega's 2 x 2 block inverted by hand.
        double w[4][4] = {};
        // 0.01 * 0.04 - 0.01 * 0.01 = 0.0003. The block's inverse then has about 133.3 and 33.3 on
        // its diagonal and -33.3 off it.
        const double det = kVar[0] * kVar[1] - c01 * c01;
        const bool twoStep = std::string(weighting) == "two-step";
        const bool optimal = std::string(weighting) == "optimal" || twoStep;
        // The diagonal weight for every case; with the efficient weight just the block of moments
        // 0 and 1 is replaced, as the other two moments are uncorrelated with everything.
        for (int j = 0; j < 4; ++j) w[j][j] = 1 / kVar[j];
        if (optimal) {
            w[0][0] = kVar[1] / det;
            w[1][1] = kVar[0] / det;
            w[0][1] = w[1][0] = -c01 / det;
        }
        double h[2][2] = {}, rhs[2] = {}, meat[2][2] = {};
        double omega[4][4] = {};
        for (int j = 0; j < 4; ++j) omega[j][j] = kVar[j];
        omega[0][1] = omega[1][0] = c01;
        double aw[2][4] = {};  // A'W
        // A'W is formed once, since the normal equations and the middle of the sandwich both need
        // it.
        for (int a = 0; a < 2; ++a)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) aw[a][j] += kA[2 * i + a] * w[i][j];
        for (int a = 0; a < 2; ++a) {
            for (int j = 0; j < 4; ++j) rhs[a] += aw[a][j] * (kData[j] - kB[j]);
            for (int b = 0; b < 2; ++b) {
                for (int j = 0; j < 4; ++j) h[a][b] += aw[a][j] * kA[2 * j + b];
                // The middle of the sandwich, A'W Omega W A. With W equal to the inverse of Omega
                // it reduces to A'WA and the variance to the plain inverse; with the diagonal
                // weight it does not, so the full form is computed for both.
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) meat[a][b] += aw[a][i] * omega[i][j] * aw[b][j];
            }
        }
        const double d = h[0][0] * h[1][1] - h[0][1] * h[1][0];
        const double inv[2][2] = {{h[1][1] / d, -h[0][1] / d}, {-h[1][0] / d, h[0][0] / d}};
        const double theta0 = inv[0][0] * rhs[0] + inv[0][1] * rhs[1];
        double v00 = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) v00 += inv[0][a] * meat[a][b] * inv[b][0];
        // The factor c = 1.25 for simulation noise, applied to the variance and therefore before
        // the square root.
        v00 *= 1.25;
        EXPECT_NEAR(r.estimate[0], theta0, 1e-7) << weighting;
        EXPECT_NEAR(r.inference.standardErrors[0], std::sqrt(v00), 1e-6 * std::sqrt(v00)) << weighting;
        // The test is the optimal one for two-step, and for the optimal weighting when no
        // simulated covariance is given. A diagonal weight, or the optimal weighting together with
        // a simulated covariance, calls for the generalised test.
        EXPECT_EQ(r.inference.test, optimal && (!simulated || twoStep) ? OverIdentificationTest::optimal
                                                                       : OverIdentificationTest::generalised)
            << weighting;
        if (r.inference.test == OverIdentificationTest::optimal) {
            // J = g' (c Omega)^-1 g at the closed form's estimate, against chi-square(4 - 2).
            const double theta[2] = {theta0, inv[1][0] * rhs[0] + inv[1][1] * rhs[1]};
            double g[4], j = 0;
            // The gap between the model's moments and the data at the closed form's estimate, the
            // constant b included.
            for (int i = 0; i < 4; ++i) g[i] = kA[2 * i] * theta[0] + kA[2 * i + 1] * theta[1] + kB[i] - kData[i];
            // w is the inverse of Omega alone, so dividing by 1.25 gives the inverse of c Omega.
            // Without it J would be a quarter too large.
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b) j += g[a] * w[a][b] * g[b] / 1.25;
            EXPECT_NEAR(r.inference.j, j, 1e-6 * j) << weighting;
            EXPECT_EQ(r.inference.degreesOfFreedom, 2);
        }
        EXPECT_EQ(r.twoStep, twoStep);
        if (twoStep) {
            // The first stage is the diagonal weight's estimate; both stages in the log and the summary.
            EXPECT_NEAR(r.firstStage.estimate[0], closedForm().theta[0], 1e-7);
            // Moments 0 and 1 are correlated, so the efficient weight moves the estimate. Equal
            // estimates would mean that the second stage had not used its new weight.
            EXPECT_NE(r.firstStage.estimate, r.estimate);
            EXPECT_EQ(r.firstStage.simulatedCovariance, simulated);
            const std::string log = f.dir.file("out/evaluations.sqlite");
            EXPECT_EQ(firstRowOf(log, "search"), 1);
            // The second search begins on the row right after the first stage's evaluations, so
            // the numbering runs on across the stages in one log.
            EXPECT_EQ(firstRowOf(log, "search 2"), r.firstStage.evaluations + 1);
            EXPECT_GT(firstRowOf(log, "jacobian 2"), firstRowOf(log, "search 2"));
            // The first stage leaves no rows in a phase called jacobian; the differences for the
            // final standard errors are logged as jacobian 2, after the second search.
            EXPECT_EQ(firstRowOf(log, "jacobian"), 0);
            const std::string summary = readText(f.dir.file("out/summary.txt"));
            EXPECT_NE(summary.find("weighting: two-step (the second stage's weight: the inverse of " +
                                   std::string(simulated ? "Omega_data + Omega_sim" : "c Omega_data")),
                      std::string::npos)
                << summary;
            EXPECT_NE(summary.find("first stage (diagonal weight): beta "), std::string::npos) << summary;
        }
        EXPECT_TRUE(r.fullCovariance);
        const std::string cv = readText(f.dir.file("out/estimates_cov.csv"));
        // The covariance of the estimates has its own file with named rows and columns; the prefix
        // checks the header and the first row's name and leaves the numbers to the checks above.
        EXPECT_EQ(cv.rfind("parameter,beta,nu\nbeta,", 0), 0u) << cv;
    }
}

}  // namespace
}  // namespace kestrune::estimate
