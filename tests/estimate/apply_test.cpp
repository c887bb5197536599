// kestrune-estimate apply: the inputs it writes at an estimate, as an input
// directory or as named inputs, run to the bit as the estimation evaluated
// the estimate; and an estimation whose inputs changed since is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "base/errors.h"
#include "driver/manifest.h"
#include "formats/csv_writer.h"
#include "estimate/apply.h"
#include "estimate/estimation_manifest.h"
#include "estimate/estimation_record.h"
#include "estimate/model_runner.h"
#include "estimate/results_files.h"
#include "formats/named_inputs.h"
#include "shell/model_registry.h"
#include "tests/common/test_dir.h"
#include "tests/estimate/support.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;
using namespace kestrune::testing;

// A finished estimation's directory as the estimator leaves it (its
// manifest and estimates.csv) over a small sample of the example inputs,
// given as an input directory or as the named inputs describing it.
std::string estimationDir(const TempDir& dir, const std::string& program, const std::string& solver, bool toml,
                          const std::string& estimates) {
    const std::string text = readText(exampleToml(program));
    const std::string io = dir.file("io");
    // The first 300 people over 3 periods: ages stay in the model's range.
    const std::string small = changed(changed(text, "numSim =", "numSim = 300"), "numSimPeriods =", "numSimPeriods = 3");
    inputs::writeInputs(inputs::parseInputs(knownModels(), small, "small.toml", example(program)), io);
    std::string inputsLine = "\"io\"";
    if (toml) {
        writeText(dir.file("inputs.toml"), inputs::describeInputs(knownModels(), io));
        inputsLine = "\"inputs.toml\"";
    }
    writeText(dir.file("est.toml"), "program = \"" + program + "\"\nsolver = \"" + solver + "\"\ninputs = " +
                                        inputsLine + "\noutput = \"est\"\nmin_cell = 20\n");
    const std::string out = dir.file("est");
    std::filesystem::create_directories(out);
    const EstimationConfig config = readEstimationConfig(dir.file("est.toml"));
    writeText(joinPath(out, kManifestFile), manifestJson(estimationManifest(config, utcTimestamp(), {}, 2, false,
                                                                            true, 1)));
    writeText(joinPath(out, "estimates.csv"), "parameter,estimate,std_error,start,lower,upper\n" + estimates);
    return out;
}

TEST(Apply, InputsAtTheEstimateRunAsTheEstimationsEvaluation) {
    const struct {
        const char* program;
        const char* solver;
        bool toml;
        std::vector<std::string> names;
        std::vector<double> values;
    } cases[] = {
        {"kestrune20", "continuous", false, {"beta"}, {0.9612345678901234}},
        {"kestrune45", "exact", true, {"beta", "eMin"}, {0.9587654321098765, 5123.456789012345}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string rows;
        for (std::size_t k = 0; k < c.names.size(); ++k)
            rows += c.names[k] + "," + csvNumber(c.values[k]) + ",0.01,0.9,0.5,6000\n";
        const EstimationRecord record = readEstimationRecord(estimationDir(dir, c.program, c.solver, c.toml, rows));
        const auto estimation = makeModelRunner(c.program, record.config.inputs, c.solver, {});
        const Evaluation expected = estimation->evaluate(c.names, c.values, 2);
        ASSERT_EQ(expected.status, 0) << expected.message;
        for (const std::string& out : {dir.file("applied"), dir.file("applied.toml")}) {
            applyEstimate(record, out, applyManifest(record, out, utcTimestamp(), {}));
            const Evaluation got = makeModelRunner(c.program, out, c.solver, {})->evaluate({}, {}, 2);
            ASSERT_EQ(got.status, 0) << got.message;
            ASSERT_EQ(got.moments.size(), expected.moments.size()) << out;
            for (std::size_t j = 0; j < got.moments.size(); ++j)
                EXPECT_TRUE(sameValue(got.moments[j], expected.moments[j])) << c.program << " " << out << " " << j;
            const std::string manifest =
                readText(out.ends_with(".toml") ? dir.file("applied.manifest.json") : joinPath(out, kManifestFile));
            EXPECT_NE(manifest.find("\"solver\": \"" + std::string(c.solver) + "\""), std::string::npos) << manifest;
        }
    }
}

// apply never writes over the estimation it reads: its directory, its TOML
// or the inputs it read; nor reads an estimation whose inputs changed since.
TEST(Apply, TheEstimationIsNeverWrittenOverNorReadChanged) {
    TempDir dir;
    const std::string est = estimationDir(dir, "kestrune20", "continuous", false, "beta,0.95,0.01,0.95,0.8,0.99\n");
    const EstimationRecord record = readEstimationRecord(est);
    const std::string manifest = readText(joinPath(est, kManifestFile));
    for (const std::string& out : {est, dir.file("io"), dir.file("est.toml")}) {
        try {
            applyEstimate(record, out, applyManifest(record, out, utcTimestamp(), {}));
            ADD_FAILURE() << "written over " << out;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("is a file of the estimation"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readText(joinPath(est, kManifestFile)), manifest);
    writeText(dir.file("io/prefvec.fmt"), readText(dir.file("io/prefvec.fmt")) + "\n");
    try {
        readEstimationRecord(est);
        ADD_FAILURE() << "a changed input accepted";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("has changed since the estimation"), std::string::npos) << e.what();
    }
    writeText(dir.file("est/manifest.json"), "{\"program\": \"kestrune45\"}\n");
    EXPECT_THROW(readEstimationRecord(est), FileError);
}

// Of an input directory apply owns every program's input files and its
// manifest: another program's file an earlier set left goes with the new
// commit, a file of the user's stays. A FIFO at OUT is refused and left.
TEST(Apply, AnInputDirectoryHoldsOneSetAndAFifoIsNeverReplaced) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string est = estimationDir(dir, "kestrune20", "continuous", false, "beta,0.95,0.01,0.95,0.8,0.99\n");
    const EstimationRecord record = readEstimationRecord(est);
    const std::string out = dir.file("applied");
    fs::create_directory(out);
    std::string other;  // a kestrune45 input that kestrune20 does not read
    for (const InputFileDescription& f : modelDescription("kestrune45").inputs)
        if (!findInputFile(modelDescription("kestrune20"), f.file)) other = f.file;
    ASSERT_FALSE(other.empty());
    writeText(joinPath(out, other), "an earlier set's");
    writeText(joinPath(out, "notes.txt"), "mine");
    applyEstimate(record, out, applyManifest(record, out, utcTimestamp(), {}));
    EXPECT_FALSE(fs::exists(joinPath(out, other)));
    EXPECT_EQ(readText(joinPath(out, "notes.txt")), "mine");
    EXPECT_TRUE(fs::exists(joinPath(out, "prefvec.fmt")));

    const std::string fifo = dir.file("fifo.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    try {
        applyEstimate(record, fifo, applyManifest(record, fifo, utcTimestamp(), {}));
        ADD_FAILURE() << "a FIFO replaced";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("fifo.toml: is a FIFO (named pipe), not a file the run can replace"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(fs::exists(dir.file("fifo.manifest.json")));
}

}  // namespace
