// The two demo generators take the same options: --people (the number of
// simulated individuals), --periods and --seed; kestrune45's earlier name
// --sample still works and is left out of its help.
#include <gtest/gtest.h>

#include <string>

#include "formats/matrix_file.h"
#include "tests/faults/run_program.h"

namespace {

using faults::runProgram;
using kestrune::testing::TempDir;

TEST(DemoOptions, BothGeneratorsTakePeopleAndKestrune45KeepsSample) {
    for (const std::string exe : {KESTRUNE45_DEMO_EXE, KESTRUNE20_DEMO_EXE}) {
        SCOPED_TRACE(exe);
        const auto help = runProgram({exe, "--help"});
        EXPECT_EQ(help.status, 0);
        for (const char* option : {"--people", "--periods", "--seed"})
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        EXPECT_EQ(help.out.find("--sample"), std::string::npos);
    }
    TempDir t;
    faults::generate({KESTRUNE45_DEMO_EXE, "--people", "5", "--periods", "2", t.file("people")});
    faults::generate({KESTRUNE45_DEMO_EXE, "--sample", "5", "--periods", "2", t.file("sample")});
    EXPECT_EQ(faults::snapshot(t.file("people")), faults::snapshot(t.file("sample")));
    EXPECT_EQ(kestrune::loadMatrix(t.file("people/simvec.fmt")).data[0], 5);
}

}  // namespace
