// Parameter values where the model's arithmetic is undefined stop the run
// before the solve, naming the file, the element and the parameter (exit
// status 2, nothing on standard output, earlier results left as they were);
// the same domains checked by name for inputs built outside the programs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune45/parameter_domains.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using kestrune::testing::TempDir;

void generateSet(bool k45, const std::string& io) {
    if (k45)
        generate({KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "2", io});
    else
        generate({KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "2", io});
}

TEST(ParameterDomains, AValueOutsideItsDomainStopsTheRunBeforeTheSolve) {
    struct Case {
        const char* program;
        const char* file;
        int element;
        double value;
        const char* reason;  // the end of the error line
    };
    const Case cases[] = {
        {"kestrune45", "medexvec.fmt", 3, -0.35,
         "element 3 (sigma_xi_sq, the variance of the transitory medical shock) is -0.35; it must be 0 or more"},
        {"kestrune45", "medexvec.fmt", 2, -0.05,
         "element 2 (sigma_epsilon_sq, the variance of the persistent medical shock's innovation) is -0.05; it "
         "must be 0 or more"},
        {"kestrune45", "prefvec.fmt", 5, -1, "element 5 (K0, the bequest shifter) is -1; it must be 0 or more"},
        {"kestrune45", "prefvec.fmt", 3, -1,
         "element 3 (omega, the curvature of the utility of medical goods) is -1 and nu is 3; it must be of the "
         "sign of nu"},
        {"kestrune20", "medexvec.fmt", 3, -0.35,
         "element 3 (sigma_xi_sq, the variance of the transitory medical shock) is -0.35; it must be 0 or more"},
        {"kestrune20", "asstvec.fmt", 0, -100, "element 0 (eMin, the consumption floor) is -100; it must be 0 or more"},
        {"kestrune20", "prefvec.fmt", 4, -1000, "element 4 (K0, the bequest shifter) is -1000; it must be 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.file + " element " + std::to_string(c.element));
        const bool k45 = std::string(c.program) == "kestrune45";
        TempDir work;
        const std::string io = work.file("io"), out = work.file("out");
        fs::create_directory(out);
        generateSet(k45, io);
        const std::string path = io + "/" + c.file;
        kestrune::Matrix m = kestrune::loadMatrix(path);
        m.data.at(c.element) = c.value;
        kestrune::saveMatrix(path, m.rows, m.cols, m.data.data());
        kestrune::testing::writeBytes(out + "/parameter.txt", Bytes{'o', 'l', 'd'});
        const Snapshot ioBefore = snapshot(io), outBefore = snapshot(out);

        const RunResult r = runProgram({k45 ? KESTRUNE45_EXE : KESTRUNE20_EXE, "--iofiles", io, "--output", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(c.program) + ": " + path + ": " + c.reason + "\n");
        EXPECT_EQ(differences(outBefore, snapshot(out)), std::vector<std::string>{}) << "output directory";
        EXPECT_EQ(differences(ioBefore, snapshot(io)), std::vector<std::string>{}) << "input directory";
    }
}

// By name, as kestrune-inputs and Python check a value: every row of the
// table (the reader's and the shock check's too), and what the programs
// define today stays accepted.
TEST(ParameterDomains, ValuesAreCheckedByNameAgainstTheWholeSet) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* program;
        const char* name;
        double value;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"kestrune45", "sigma_xi_sq", -0.35, "sigma_xi_sq is -0.35; it must be 0 or more"},
        {"kestrune45", "beta", nan, "beta is NaN; the model reads it and needs a finite number"},
        {"kestrune45", "mu_r", -inf, "mu_r is -infinity; the model reads it and needs a finite number"},
        {"kestrune45", "rhoHC", 1.5,
         "rhoHC is 1.5; the shock's discretisation needs 0 <= rhoHC < 1 when switchZeta is 1"},
        {"kestrune45", "numSim", 3000.5, ""},  // floor(v + 0.0001), as the programs read it
        {"kestrune45", "numSim", -1, "numSim is -1; it must be 0 or more"},
        {"kestrune45", "switchMor", 1e300, "switchMor is 1e+300, not a whole number an int can hold"},
        {"kestrune45", "ageMax", nan, ""},  // not read
        {"kestrune45", "nu", -2, "omega is 2.5 and nu is -2; it must be of the sign of nu"},
        {"kestrune45", "omega", 0, ""},  // ends the run with status 1, as it always has
        {"kestrune45", "beta", 1.7, ""},
        {"kestrune45", "nu", 0, ""},  // ends the run with status 1, as it always has
        {"kestrune45", "numPeriods", 34, ""},  // the timespan warning
        {"kestrune45", "K0", 0, ""},
        {"kestrune45", "sigma_xi_sq", 0, ""},
        {"kestrune45", "rhoHC", 1, ""},  // a process without shocks
        {"kestrune45", "bogus", 1, "kestrune45 has no parameter 'bogus'"},
        {"kestrune20", "sigma_r", -0.1,
         "sigma_r is -0.1; the shock's discretisation needs a standard deviation of 0 or more when switchRor is 1"},
        {"kestrune20", "eMin", -1e-9, "eMin is -1e-09; it must be 0 or more"},
        {"kestrune20", "eMin", 0, ""},
        {"kestrune20", "sigma_epsilon_sq", -0.05, "sigma_epsilon_sq is -0.05; it must be 0 or more"},
        {"kestrune20", "delta", inf, "delta is +infinity; the model reads it and needs a finite number"},
    };
    TempDir work;
    generateSet(true, work.file("k45"));
    generateSet(false, work.file("k20"));
    const kestrune45::Inputs in45 = kestrune45::loadInputs(work.file("k45"));
    const kestrune20::Inputs in20 = kestrune20::loadInputs(work.file("k20"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.name);
        try {
            if (std::string(c.program) == "kestrune45")
                kestrune45::checkParameterValue(in45, c.name, c.value);
            else
                kestrune20::checkParameterValue(in20, c.name, c.value);
            EXPECT_EQ(c.message, "") << "accepted";
        } catch (const kestrune::InputError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // The inputs themselves are not changed by the check.
    EXPECT_NO_THROW(kestrune45::checkAllParameterDomains(in45));
}

}  // namespace
