// A shock parameter from an input file that the AR(1) discretisation cannot
// use stops the run before the solver: the program's AR(1) message on
// standard output, one line on standard error naming the file and the
// element, exit status 2, and the results of an earlier run left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrune20/shocks.h"
#include "kestrune45/shocks.h"
#include "formats/matrix_file.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using kestrune::testing::TempDir;

struct Case {
    const char* program;
    const char* file;
    int element;
    double value;
    const char* reason;  // the end of the error line
};

TEST(ShockParameters, AnInvalidDiscretisationStopsTheRunNamingTheElement) {
    const Case cases[] = {
        {"kestrune45", "medexvec.fmt", 0, 1.5,
         "element 0 (rhoHC, the autocorrelation of the persistent medical shock) is 1.5; the shock's "
         "discretisation needs 0 <= rhoHC < 1"},
        {"kestrune45", "medexvec.fmt", 0, -0.2, "element 0 (rhoHC, the autocorrelation of the persistent medical "
                                                "shock) is -0.2; the shock's discretisation needs 0 <= rhoHC < 1"},
        {"kestrune20", "medexvec.fmt", 0, 1.5,
         "element 0 (rhoHC, the autocorrelation of the persistent medical shock) is 1.5; the shock's "
         "discretisation needs 0 <= rhoHC < 1"},
        {"kestrune20", "asstvec.fmt", 4, -0.05,
         "element 4 (sigma_r, the standard deviation of the return on savings) is -0.05; the shock's "
         "discretisation needs a standard deviation of 0 or more"},  // the demo set has switchRor 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.file + " element " + std::to_string(c.element));
        const bool k45 = std::string(c.program) == "kestrune45";
        TempDir work;
        const std::string io = work.file("io"), out = work.file("out");
        fs::create_directory(out);
        if (k45)
            generate({KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "2", io});
        else
            generate({KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "2", io});
        const std::string path = io + "/" + c.file;
        kestrune::Matrix m = kestrune::loadMatrix(path);
        m.data.at(c.element) = c.value;
        kestrune::saveMatrix(path, m.rows, m.cols, m.data.data());
        // Results of an earlier run, which a failed run must leave alone.
        kestrune::testing::writeBytes(out + "/parameter.txt", Bytes{'o', 'l', 'd'});
        kestrune::testing::writeBytes(out + "/" + (k45 ? "aA.txt" : "xA.txt"), Bytes{'o', 'l', 'd'});
        const Snapshot ioBefore = snapshot(io), outBefore = snapshot(out);

        const RunResult r = runProgram({k45 ? KESTRUNE45_EXE : KESTRUNE20_EXE, "--iofiles", io, "--output", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, k45 ? kestrune45::kAr1RefusedMessage : kestrune20::kAr1RefusedMessage);
        EXPECT_NE(r.out.find(k45 ? "points n=1,2,3,4,5,7,10, the" : "points n=1, 2,3,4,5,7,10, the"), std::string::npos);
        EXPECT_EQ(r.err, std::string(c.program) + ": " + path + ": " + c.reason + "\n");
        EXPECT_EQ(differences(outBefore, snapshot(out)), std::vector<std::string>{}) << "output directory";
        EXPECT_EQ(differences(ioBefore, snapshot(io)), std::vector<std::string>{}) << "input directory";
    }
}

}  // namespace
