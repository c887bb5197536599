// A run owns its output directory at the commit: what an earlier run of the
// program left under a name of the program's output list and this run did not
// write is removed, so the directory holds one run's results; nothing outside
// the list is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrune20/output_names.h"
#include "kestrune45/output_names.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using faults::runProgram;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;

struct StaleCase {
    const char* program;
    std::string exe;
    std::vector<std::string> generator;  // the input directory is appended
    std::vector<std::string> textFiles;  // what a lean exact run writes
};

std::vector<StaleCase> staleCases() {
    return {{"kestrune45", KESTRUNE45_EXE, {KESTRUNE45_DEMO_EXE, "--sample", "4", "--periods", "1"},
             kestrune45::textFileNames(false)},
            {"kestrune20", KESTRUNE20_EXE, {KESTRUNE20_DEMO_EXE, "--people", "4", "--periods", "1"},
             kestrune20::textFileNames(false)}};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// A lean exact run after a full continuous one: the earlier decision rules
// and accuracy.txt go, the user's own files stay.
TEST(RunOwnership, ALeanExactRunRemovesTheEarlierRunsRulesAndAccuracyReport) {
    for (const StaleCase& c : staleCases()) {
        SCOPED_TRACE(c.program);
        TempDir root;
        const std::string io = root.file("io"), out = root.file("out");
        std::vector<std::string> gen = c.generator;
        gen.push_back(io);
        faults::generate(gen);
        fs::create_directory(out);
        const std::vector<std::string> all =
            std::string(c.program) == "kestrune45" ? kestrune45::allTextFileNames() : kestrune20::allTextFileNames();
        for (const std::string& n : all) writeText(out + "/" + n, "earlier run");
        for (const char* n : {"notes.txt", "valueF.txt.bak", "accuracy.txt~"}) writeText(out + "/" + n, "mine");
        writeText(io + "/accuracy.txt", "not in the panel list");

        const auto r = runProgram({c.exe, "--iofiles", io, "--output", out, "--rule-text=no"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
        for (const std::string& n : all)
            EXPECT_EQ(contains(left, n), contains(c.textFiles, n)) << n;
        for (const char* n : {"notes.txt", "valueF.txt.bak", "accuracy.txt~"})
            EXPECT_EQ(kestrune::testing::readText(out + "/" + n), "mine") << n;
        EXPECT_EQ(left.size(), c.textFiles.size() + 3);
        EXPECT_TRUE(fs::exists(io + "/accuracy.txt"));
    }
}

}  // namespace
