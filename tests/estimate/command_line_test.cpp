// The executable's edge: --version, and a refused input reported once on
// standard error with exit status 2 before any run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_dir.h"

namespace {

using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;

// Runs the executable through the shell and returns its exit status; what it printed stays in the
// files "out" and "err" of dir until the next call overwrites them.
int runEstimate(const std::string& args, const TempDir& dir) {
    const std::string cmd = std::string(KESTRUNE_ESTIMATE_EXE) + " " + args + " >" + dir.file("out") + " 2>" +
                            dir.file("err");
    const int rc = std::system(cmd.c_str());
    // system returns a wait status, not an exit code. A process ended by a signal gives -1, which
    // matches no status expected here.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(CommandLine, VersionAndRefusals) {
    TempDir dir;
    EXPECT_EQ(runEstimate("--version", dir), 0);
    EXPECT_EQ(readText(dir.file("out")).rfind("kestrune-estimate ", 0), 0u);

    struct Case {
        std::string args, toml, message;
    };
    // These are top-level keys, so a case can append its [[parameter]] table after them but could
    // not put it before.
    const std::string base = "program = \"kestrune45\"\ninputs = \"" KESTRUNE_EXAMPLES "/kestrune45/kestrune45.toml\"\n"
                             "data = \"data.csv\"\ndata_people = 100\n";
    const Case cases[] = {
        {"", "", "FILE is required"},
        {"--frobnicate x.toml", "", "--frobnicate"},
        {dir.file("missing.toml"), "", "missing.toml: cannot open file"},
        {dir.file("e.toml"), base + "[[parameter]]\nname = \"beta\"\nlower = 0.9\nupper = 0.8\n", "bounds reversed"},
        {dir.file("e.toml"), base + "[[parameter]]\nname = \"notAParameter\"\nlower = 0\nupper = 1\n",
         "parameter 'notAParameter' is not a parameter of kestrune45's named inputs"},
        {"simulate-moments " + dir.file("e.toml"), base, "OUT is required"},
    };
    for (const Case& c : cases) {
        // Cases without a configuration text write no file; missing.toml depends on that.
        if (!c.toml.empty()) writeText(dir.file("e.toml"), c.toml);
        writeText(dir.file("data.csv"), "moment,value,variance\n");
        EXPECT_EQ(runEstimate(c.args, dir), 2) << c.args;
        const std::string err = readText(dir.file("err"));
        EXPECT_EQ(err.rfind("kestrune-estimate: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        // The first line feed is also the last byte, so the message is exactly one line.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

}  // namespace
