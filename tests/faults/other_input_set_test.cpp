// A program given the other program's input set says whose set it is, in one
// line with the status of a missing input, before reading any file; a set
// that is not recognisably the other's keeps the reader's own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using faults::runProgram;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;

TEST(OtherInputSet, EachProgramNamesTheOthersSet) {
    TempDir root;
    const std::string k45 = root.file("k45"), k20 = root.file("k20"), out = root.file("out");
    faults::generate({KESTRUNE45_DEMO_EXE, "--people", "4", "--periods", "1", k45});
    faults::generate({KESTRUNE20_DEMO_EXE, "--people", "4", "--periods", "1", k20});
    fs::create_directory(out);
    struct Case {
        const char* what;
        std::string exe, dir, err;
    };
    const std::vector<Case> cases = {
        {"kestrune45 on kestrune20's set", KESTRUNE45_EXE, k20,
         "kestrune45: " + k20 +
             ": this is a kestrune20 input set (it has mnlnmxs.fmt, stdlnmxs.fmt, mxpicoef.fmt, cohsim96.fmt, "
             "rorshk.fmt); kestrune45 reads job.fmt, mu_mean.fmt, mu_stdev.fmt, mupicoef.fmt, qcoefs.fmt, "
             "asim96.fmt in their place\n"},
        {"kestrune20 on kestrune45's set", KESTRUNE20_EXE, k45,
         "kestrune20: " + k45 +
             ": this is a kestrune45 input set (it has job.fmt, mu_mean.fmt, mu_stdev.fmt, mupicoef.fmt, qcoefs.fmt, "
             "asim96.fmt); kestrune20 reads mnlnmxs.fmt, stdlnmxs.fmt, mxpicoef.fmt, cohsim96.fmt, rorshk.fmt in "
             "their place\n"},
        // Not recognisably the other's: the reader's messages as they were.
        {"a set without either marker", KESTRUNE45_EXE, root.file("empty"),
         "kestrune45: " + root.file("empty") + "/job.fmt: file not found\n"},
    };
    fs::create_directory(root.file("empty"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = runProgram({c.exe, "--iofiles", c.dir, "--output", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(fs::is_empty(out));
    }
    // Its own marker present, the set is the program's: the reader speaks.
    fs::copy_file(k45 + "/mu_mean.fmt", k20 + "/mu_mean.fmt");
    const auto r = runProgram({KESTRUNE45_EXE, "--iofiles", k20, "--output", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestrune45: " + k20 + "/job.fmt: file not found\n");
}

}  // namespace
