// A run whose simulated wealth reaches the top of its grid says so in one
// warning line on standard error; standard output is what it would be
// without it, and a run of the demo's own parameters says nothing.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "formats/matrix_file.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

using namespace faults;
using kestrune::testing::TempDir;

// Standard output without its elapsed-time line.
std::string withoutTimes(const std::string& out) {
    return std::regex_replace(out, std::regex("This program ends in [^\n]*\n"), "");
}

TEST(GridTopWarning, ABetaOfOnePointSevenPilesWealthAtTheTopAndTheRunSaysSo) {
    struct Case {
        const char* program;
        std::vector<std::string> generator;
        std::string warning;  // a regular expression
    };
    const Case cases[] = {
        {"kestrune45", {KESTRUNE45_DEMO_EXE, "--sample", "40"},
         "kestrune45: warning: simulated assets reach the top of the asset grid \\(2000000\\) in [0-9]+ living "
         "person-periods?, at ages? [0-9][0-9, to]*; results there are extrapolated\n"},
        {"kestrune20", {KESTRUNE20_DEMO_EXE, "--people", "100"},
         "kestrune20: warning: simulated cash on hand reaches the top of the cash-on-hand grid \\(1600000\\) in "
         "[0-9]+ living person-periods?, at ages? [0-9][0-9, to]*; results there are extrapolated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const bool k45 = std::string(c.program) == "kestrune45";
        TempDir work;
        const std::string io = work.file("io");
        std::vector<std::string> gen = c.generator;
        gen.push_back(io);
        generate(gen);
        const std::vector<std::string> run = {k45 ? KESTRUNE45_EXE : KESTRUNE20_EXE, "--iofiles", io, "--output",
                                              work.path(), "--rule-text=no"};
        const RunResult plain = runProgram(run);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.err, "");

        kestrune::Matrix prefvec = kestrune::loadMatrix(io + "/prefvec.fmt");
        prefvec.data.at(1) = 1.7;
        kestrune::saveMatrix(io + "/prefvec.fmt", prefvec.rows, prefvec.cols, prefvec.data.data());
        const RunResult patient = runProgram(run);
        ASSERT_EQ(patient.status, 0) << patient.err;
        EXPECT_TRUE(std::regex_match(patient.err, std::regex(c.warning))) << patient.err;
        EXPECT_EQ(withoutTimes(patient.out), withoutTimes(plain.out));
    }
}

}  // namespace
