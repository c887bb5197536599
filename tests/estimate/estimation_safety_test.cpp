// The estimator, simulate-moments and the counterfactual under faults, one
// row a case: an output over a file they read, files that are no regular
// files, a log reused by another configuration or edited by hand, a run out
// of memory, a layout too wide for the log. Each refusal names the file and leaves what was
// there; the results of a success leave no earlier result beside them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "base/errors.h"
#include "estimate/counterfactual.h"
#include "estimate/estimate_command.h"
#include "estimate/estimation_config.h"
#include "estimate/estimation_record.h"
#include "estimate/model_runner.h"
#include "test_dir.h"
#include "toy_runner.h"

namespace kestrune::estimate {
namespace {

namespace fs = std::filesystem;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;
using testing::ToyRunner;

// Positional: the coefficients given to the toy model and the rows of kData follow this order, so
// a moment inserted here needs a value at the same place in both.
const std::vector<std::string> kMoments = {"medianAssets:70-74:1", "medianAssets:75-79:1", "floorShare:70-74:1"};

// One parameter, with the moments 10, 20 and 5 times beta. Against kData under inverse-variance
// weights the minimum is 21200 / 22500, about 0.942, inside the bounds 0.90 to 0.99 and a little
// above the start of 0.93. Each call builds a new runner, so its call count starts at zero.
ToyRunner toy() { return ToyRunner({"beta"}, {0.95}, kMoments, {10, 20, 5}, {0, 0, 0}); }

constexpr const char* kData = "moment,value,variance\nmedianAssets:70-74:1,9.4,0.01\n"
                              "medianAssets:75-79:1,18.9,0.04\nfloorShare:70-74:1,4.7,0.01\n";

// The extra lines go in before the first [[parameter]] header, because in TOML a key after a table
// header belongs to that table and no longer to the top level.
std::string toml(const std::string& lines = "") {
    return "program = \"kestrune45\"\ninputs = \"inputs.toml\"\ndata = \"data.csv\"\noutput = \"out\"\n"
           "data_people = 100\n" +
           lines + "\n[[parameter]]\nname = \"beta\"\nstart = 0.93\nlower = 0.90\nupper = 0.99\n\n[optimizer]\n"
                   "algorithm = \"bobyqa\"\nmax_evaluations = 60\n";
}

// Changes the first occurrence only. If `from` is not in the text, find gives npos and replace
// throws std::out_of_range, so a row whose pattern has drifted from the fixture fails instead of
// testing an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// A test that estimates twice in one directory has to pass true the second time, since a fresh
// estimation is refused where a log already exists.
CommandOptions quiet(bool resume = false) {
    CommandOptions o;
    o.progress = false;
    o.sync = false;
    o.resume = resume;
    return o;
}

// Returns void because ASSERT_EQ needs that. A failing statement ends this helper and marks the
// test failed, but the calling test runs on. The connection is closed before the estimator opens
// the log.
void sql(const std::string& db, const std::string& statement) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    ASSERT_EQ(sqlite3_exec(h, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

// One estimation directory: the TOML, the data, and (with `earlier`) the
// log and results of an estimation already run there.
struct Fixture {
    // Has to stay the first member: config's initialiser calls dir.file, and members are
    // initialised in the order they are declared.
    TempDir dir;
    std::string config = dir.file("e.toml");
    explicit Fixture(bool earlier = false) {
        writeText(config, toml());
        writeText(dir.file("data.csv"), kData);
        writeText(dir.file("inputs.toml"), "program = \"kestrune45\"\n");
        // Comes after the three files are written, since the estimation reads them. It uses a toy
        // of its own, so these runs do not count in the runner a test later checks for zero calls.
        if (earlier) estimateCommand(readEstimationConfig(config), toy(), quiet());
    }
};

// Each row changes one thing of a fixture, then estimates (or resumes); the
// estimation must be refused with `message` in the error and the output
// directory as it was.
struct Row {
    const char* what;
    bool earlier;  // an estimation has run there already
    // Applied after the fixture is complete, the earlier estimation included, so an edit to the
    // TOML or the data falls between the writing of the log and its resume.
    std::function<void(Fixture&)> change;
    bool resume;
    // Looked for as a substring, so a row can give just the part of the error that names the file
    // or the differing setting.
    const char* message;
};

// The FIFO and device rows also guard against reading first and checking later: opening a FIFO
// blocks until a writer appears, and /dev/zero has no end, so a late refusal would hang the test
// instead of failing it.
TEST(EstimationSafety, RefusalsLeaveTheDirectoryAsItWas) {
    const std::vector<Row> rows = {
        {"the data file inside the output directory at a result's name", false,
         [](Fixture& f) {
             // No estimation has run in this row, so the output directory has to be made by hand.
             // moments.csv is one of the names a finished estimation writes, so accepting this
             // layout would overwrite the data.
             fs::create_directory(f.dir.file("out"));
             writeText(f.dir.file("out/moments.csv"), kData);
             writeText(f.config, replaced(toml(), "data.csv", "out/moments.csv"));
         },
         false, "out/moments.csv: is a file the estimation reads"},
        {"a FIFO as the data file", false,
         [](Fixture& f) {
             // The regular file has to go first, as mkfifo fails on a path that exists and the row
             // would then test an ordinary data file.
             fs::remove(f.dir.file("data.csv"));
             ::mkfifo(f.dir.file("data.csv").c_str(), 0600);
         },
         false, "data.csv: is a FIFO (named pipe), not a CSV file"},
        {"a device as the data file", false,
         [](Fixture& f) { writeText(f.config, replaced(toml(), "\"data.csv\"", "\"/dev/zero\"")); }, false,
         "/dev/zero: is a device, not a CSV file"},
        {"a device as the weights", false, [](Fixture& f) { writeText(f.config, toml("weights = \"/dev/zero\"")); },
         false, "/dev/zero: is a device, not a CSV file"},
        {"a FIFO as the estimation's TOML", false,
         [](Fixture& f) {
             fs::remove(f.config);
             ::mkfifo(f.config.c_str(), 0600);
         },
         false, "e.toml: is a FIFO (named pipe), not a TOML file"},
        {"a resume under another solver", true,
         [](Fixture& f) { writeText(f.config, toml("solver = \"exact\"")); }, true,
         "another configuration (solver: continuous there, exact here)"},
        {"a resume with other data", true,
         [](Fixture& f) { writeText(f.dir.file("data.csv"), replaced(kData, "9.4", "9.5")); }, true,
         "another configuration (data: other contents"},
        {"a resume with other model inputs", true,
         [](Fixture& f) { writeText(f.dir.file("inputs.toml"), "program = \"kestrune45\"\n# changed\n"); }, true,
         "another configuration (input inputs.toml: other contents"},
        {"a resume with other bounds", true,
         [](Fixture& f) { writeText(f.config, replaced(toml(), "upper = 0.99", "upper = 0.98")); }, true,
         "(parameter beta: start 0.93000000000000005, lower 0.90000000000000002, upper 0.98999999999999999 there, "
         "start 0.93000000000000005, lower 0.90000000000000002, upper 0.97999999999999998 here)"},
        {"a resume with another Jacobian step", true,
         [](Fixture& f) { writeText(f.config, toml("jacobian_step = 0.02")); }, true, "(jacobian_step: "},
        {"a log of an earlier version, without its configuration", true,
         [](Fixture& f) { sql(f.dir.file("out/evaluations.sqlite"), "DROP TABLE configuration"); }, true,
         "holds no record of the configuration that wrote it"},
        {"a hand-edited row", true,
         [](Fixture& f) {
             // An UPDATE that matches no row still succeeds, so this row relies on the earlier
             // estimation having logged at least two evaluations.
             sql(f.dir.file("out/evaluations.sqlite"), "UPDATE evaluations SET cells = '12,x' WHERE evaluation = 2");
         },
         true, "evaluations.sqlite: row 2, column cells: '12,x' is not a list of whole numbers"},
        {"a hand-edited parameter", true,
         [](Fixture& f) {
             // SQLite accepts text in a numeric column, so the edit itself goes through and it is
             // left to the reader of the log to notice it.
             sql(f.dir.file("out/evaluations.sqlite"), "UPDATE evaluations SET beta = 'high' WHERE evaluation = 1");
         },
         true, "evaluations.sqlite: row 1, column beta: 'high' is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f(row.earlier);
        // Outside the try block, so an exception from the change itself fails the test and cannot
        // pass for the expected refusal.
        row.change(f);
        // Read after the change and before the command, so it holds exactly what the refusal must
        // leave. Rows without an earlier estimation have no estimates.csv to read and check below
        // that none appears.
        const auto before = kestrune::testing::lines(row.earlier ? readText(f.dir.file("out/estimates.csv")) : "");
        const ToyRunner runner = toy();
        try {
            // Reading the TOML is inside the try as well: some rows are bad configurations and
            // others bad surroundings, and either call may be the one that throws.
            estimateCommand(readEstimationConfig(f.config), runner, quiet(row.resume));
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
        // The message alone would not show when the refusal came; a count of zero shows that no
        // model run was spent on it.
        EXPECT_EQ(runner.calls, 0) << "refused before any run";
        if (row.earlier)
            EXPECT_EQ(kestrune::testing::lines(readText(f.dir.file("out/estimates.csv"))), before);
        else
            EXPECT_FALSE(fs::exists(f.dir.file("out/estimates.csv")));
    }
}

// A resume of a finished estimation writes its results again. The planted plot has the form of a
// result, fit_<family>.svg, but of a family absent from kMoments, so it must go; notes.txt has no
// such form and must stay.
TEST(EstimationSafety, AResultLeavesNoEarlierResultBesideIt) {
    Fixture f(true);
    writeText(f.dir.file("out/fit_shareOnFloor.svg"), "<svg/>");  // an earlier estimation's moment family
    writeText(f.dir.file("out/notes.txt"), "mine");
    estimateCommand(readEstimationConfig(f.config), toy(), quiet(true));
    EXPECT_FALSE(fs::exists(f.dir.file("out/fit_shareOnFloor.svg")));
    EXPECT_EQ(readText(f.dir.file("out/notes.txt")), "mine");
    // Every evaluation is in the log itself: nothing is left in its -wal file.
    const std::string wal = f.dir.file("out/evaluations.sqlite-wal");
    // A missing -wal file and an empty one both pass. With write-ahead logging, committed rows can
    // sit in that file until a checkpoint, and a copy of the .sqlite file alone would lack them.
    EXPECT_FALSE(fs::exists(wal) && fs::file_size(wal) > 0);
}

// Of an input directory only the program's input files count: a run's panels
// left beside them change nothing, an input file that changed is refused.
TEST(EstimationSafety, AResumeComparesTheInputFilesNotARunsPanels) {
    // One directory goes through three estimations: a first run, a resume after the panel changed,
    // which must pass, and a resume after an input file changed, which must not. The order
    // matters, as the first resume has to see the panel's change alone.
    Fixture f;
    fs::create_directory(f.dir.file("io"));
    writeText(f.dir.file("io/prefvec.fmt"), "inputs");
    writeText(f.dir.file("io/conssim.fmt"), "a run's panel");
    // The quotes belong to the pattern, so the whole TOML string is exchanged and inputs names a
    // directory instead of a file.
    writeText(f.config, replaced(toml(), "\"inputs.toml\"", "\"io\""));
    estimateCommand(readEstimationConfig(f.config), toy(), quiet());
    writeText(f.dir.file("io/conssim.fmt"), "another run's panel");
    EXPECT_NO_THROW(estimateCommand(readEstimationConfig(f.config), toy(), quiet(true)));
    writeText(f.dir.file("io/prefvec.fmt"), "other inputs");
    try {
        estimateCommand(readEstimationConfig(f.config), toy(), quiet(true));
        ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
        // The error names the file inside the directory, prefvec.fmt, and not just the directory
        // that the configuration gives.
        EXPECT_NE(std::string(e.what()).find("(input prefvec.fmt: other contents"), std::string::npos) << e.what();
    }
}

TEST(EstimationSafety, ARunOutOfMemoryStopsTheEstimationWithTheLogKept) {
    Fixture f;
    ToyRunner runner = toy();
    // The limit lies between the start, 0.93, and the minimum near 0.942. The first point
    // therefore runs and is logged, and the search must then cross the limit to get nearer the
    // minimum.
    runner.refuseAbove = 0.94;  // the search's first step up: out of memory
    // The status decides the outcome: a run refused with status 2 is logged as failed and the
    // search goes on, while status 3 ends the estimation with a ResourceError.
    runner.refuseStatus = 3;
    EXPECT_THROW(estimateCommand(readEstimationConfig(f.config), runner, quiet()), ResourceError);
    EXPECT_FALSE(fs::exists(f.dir.file("out/estimates.csv")));
    // The points before it are kept and the failed one is not: a resume on a
    // machine with the memory runs it and finishes.
    const ToyRunner again = toy();
    const EstimationResult r = estimateCommand(readEstimationConfig(f.config), again, quiet(true));
    // At least the starting point comes from the log. The zero failures below show that the point
    // which ran out of memory was not logged as a failed one, which a resume would have replayed
    // as such.
    EXPECT_GT(r.replayed, 0);
    EXPECT_EQ(r.failed, 0);
}

// The moments become columns of the log, and SQLite's default limit is 2000 columns a table. Here
// 1 parameter and 2100 moments, with 9 further columns, make 2110.
TEST(EstimationSafety, ALogTooWideForSqliteIsRefusedBeforeAnyRun) {
    Fixture f;
    std::vector<std::string> many;
    for (int j = 0; j < 2100; ++j) many.push_back("meanConsumption:" + std::to_string(j));
    // Every moment has coefficient 1 on beta and, as the sized vector is filled with zeros, no
    // constant. The values do not matter, since nothing may be run.
    const ToyRunner wide({"beta"}, {0.95}, many, std::vector<double>(many.size(), 1), std::vector<double>(many.size()));
    std::string data = "moment,value,variance\n";
    for (const std::string& m : many) data += m + ",1,1\n";
    writeText(f.dir.file("data.csv"), data);
    try {
        estimateCommand(readEstimationConfig(f.config), wide, quiet());
        ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
        // The expected text stops before the limit itself, which is a setting of the SQLite build.
        EXPECT_NE(std::string(e.what()).find("would need 2110 columns (1 parameters, 2100 moments), more than the"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(wide.calls, 0);
    EXPECT_FALSE(fs::exists(f.dir.file("out/evaluations.sqlite"))) << "no log left that a rerun would refuse";
}

// ------------------------------------------------------------ counterfactual

// A counterfactual of one policy at the fixture's finished estimation, into
// `output` (relative to the fixture).
struct Counterfactual {
    // Declared before policy, whose path comes from this fixture's directory. The true runs the
    // estimation that the counterfactual starts from.
    Fixture f{true};
    std::string policy = f.dir.file("policy.toml");
    Counterfactual() { writeText(policy, "[[policy]]\nname = \"p\"\nscale = { beta = 0.99 }\n"); }
    CounterfactualResult run(const ToyRunner& runner, const std::string& output) const {
        // The record is filled in by hand and not read from the directory: its estimate is 0.95,
        // not the fitted value near 0.942. The tests here are about files, so the difference does
        // not matter to them.
        EstimationRecord record;
        record.dir = f.dir.file("out");
        record.config = readEstimationConfig(f.config);
        record.names = {"beta"};
        record.estimate = {0.95};
        CounterfactualOptions options;
        options.output = f.dir.file(output);
        options.threads = 1;
        // The policy path is read at the time of the call, so a test may move the file and
        // reassign policy beforehand.
        return counterfactualCommand(record, readPolicyFile(policy, runner), runner, options);
    }
};

// The row with the estimation's own directory is refused over manifest.json although the fixture's
// estimation wrote no manifest: the clash is found by path, not by the file being there.
TEST(EstimationSafety, CounterfactualRefusalsComeBeforeAnyRun) {
    const struct {
        const char* what;
        std::function<void(Counterfactual&)> change;
        const char* output;
        const char* message;
    } rows[] = {
        {"the policy file at a result's name",
         [](Counterfactual& c) {
             fs::create_directory(c.f.dir.file("cf"));
             // The file is moved and policy is pointed at its new place, so the counterfactual
             // reads the very file that its effects.csv would replace.
             fs::rename(c.policy, c.f.dir.file("cf/effects.csv"));
             c.policy = c.f.dir.file("cf/effects.csv");
         },
         "cf", "cf/effects.csv: is a file the counterfactual reads"},
        {"the estimation's own directory", [](Counterfactual&) {}, "out",
         "out/manifest.json: is a file the counterfactual reads"},
        {"a FIFO at a result's name",
         [](Counterfactual& c) {
             fs::create_directory(c.f.dir.file("cf"));
             ::mkfifo(c.f.dir.file("cf/effects.csv").c_str(), 0600);
         },
         "cf", "cf/effects.csv: is a FIFO (named pipe), not a file the run can replace"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Counterfactual c;
        row.change(c);
        const auto before = readText(c.f.dir.file("out/estimates.csv"));
        const std::string at = c.f.dir.file("cf/effects.csv");
        // symlink_status looks without opening, so it does not block on the FIFO, and it does not
        // follow a link. In rows that have no cf directory it gives not_found both before and
        // after.
        const fs::file_type standing = fs::symlink_status(at).type();
        const ToyRunner runner = toy();
        try {
            c.run(runner, row.output);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(runner.calls, 0) << "refused before any run";
        // The estimation's results are checked too, which matters most for the row that aims the
        // output at their directory.
        EXPECT_EQ(readText(c.f.dir.file("out/estimates.csv")), before);
        EXPECT_FALSE(fs::exists(c.f.dir.file("out/p_medianAssets.svg")));
        EXPECT_EQ(fs::symlink_status(at).type(), standing) << "what stood at cf/effects.csv stands there still";
    }
}

// A policy no longer in the file leaves no plot behind; a file of the
// user's in the directory, and an estimation's fit plot, stay; a link planted
// at a result's name is replaced, its target untouched.
TEST(EstimationSafety, ACounterfactualLeavesNoEarlierResultBesideIt) {
    const Counterfactual c;
    fs::create_directory(c.f.dir.file("cf"));
    writeText(c.f.dir.file("target.txt"), "not the counterfactual's");
    // A write through the link would change target.txt. The checks at the end ask for a regular
    // effects.csv and the old text in the target, which holds if the link itself is replaced.
    fs::create_symlink(c.f.dir.file("target.txt"), c.f.dir.file("cf/effects.csv"));
    // Plots are named <policy>_<family>.svg. No policy called gone is in the policy file, while
    // both families are the estimation's own, so these count as leftovers.
    for (const char* earlier : {"cf/gone_medianAssets.svg", "cf/gone_floorShare.svg"})
        writeText(c.f.dir.file(earlier), "an earlier counterfactual's");
    writeText(c.f.dir.file("cf/notes.txt"), "mine");
    // Kept because its name has no family after an underscore; being an SVG file is not enough to
    // be taken for an earlier result.
    writeText(c.f.dir.file("cf/plan.svg"), "mine too");
    // Has the same form as a policy's plot, so its fit_ prefix is what must keep it from being
    // removed.
    writeText(c.f.dir.file("cf/fit_medianAssets.svg"), "an estimation's");
    c.run(toy(), "cf");
    EXPECT_FALSE(fs::exists(c.f.dir.file("cf/gone_medianAssets.svg")));
    EXPECT_FALSE(fs::exists(c.f.dir.file("cf/gone_floorShare.svg")));
    EXPECT_TRUE(fs::exists(c.f.dir.file("cf/p_medianAssets.svg")));
    // rfind with position 0 can match only at the start, so this checks the header's first columns
    // and leaves the rest of the line open.
    EXPECT_EQ(readText(c.f.dir.file("cf/effects.csv")).rfind("policy,moment,", 0), 0u);
    EXPECT_FALSE(fs::is_symlink(c.f.dir.file("cf/effects.csv")));
    EXPECT_EQ(readText(c.f.dir.file("target.txt")), "not the counterfactual's");
    EXPECT_EQ(readText(c.f.dir.file("cf/notes.txt")), "mine");
    EXPECT_EQ(readText(c.f.dir.file("cf/plan.svg")), "mine too");
    EXPECT_EQ(readText(c.f.dir.file("cf/fit_medianAssets.svg")), "an estimation's");
}

}  // namespace
}  // namespace kestrune::estimate
