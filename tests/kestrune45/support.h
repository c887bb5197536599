// Shared helpers of the kestrune45 tests: demo input sets, an in-process
// model built from them, and running the program.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "driver/run_frame.h"
#include "numerics/tax_bequest.h"
#include "formats/text_writer.h"
#include "kestrune45/grids.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"
#include "kestrune45/shocks.h"
#include "kestrune45/solver.h"
#include "tests/common/test_dir.h"

namespace k45test {

using kestrune::testing::TempDir;

inline int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes the demo input set for a sample of the given size into dir.
inline void makeDemoInputs(const std::string& dir, int sample, int periods) {
    const std::string cmd = std::string(KESTRUNE45_DEMO_EXE) + " --sample " + std::to_string(sample) +
                            " --periods " + std::to_string(periods) + " " + dir;
    if (runCommand(cmd) != 0) throw std::runtime_error("demo input generator failed: " + cmd);
}

// Rewrites one matrix file of dir through an edit of its values.
inline void editMatrix(const std::string& dir, const char* name, const std::function<void(kestrune::Matrix&)>& edit) {
    const std::string path = kestrune::joinPath(dir, name);
    kestrune::Matrix m = kestrune::loadMatrix(path);
    edit(m);
    kestrune::saveMatrix(path, m.rows, m.cols, m.data.data());
}

struct ProgramRun {
    int status;
    std::string out, err;
};

// Runs kestrune45 on io/out (with any further options); standard output and
// error are captured.
inline ProgramRun runProgram(const std::string& io, const std::string& out, int threads = 2,
                             const std::string& extraOptions = "") {
    TempDir capture;
    const std::string cmd = std::string(KESTRUNE45_EXE) + " --iofiles " + io + " --output " + out + " --threads " +
                            std::to_string(threads) + " " + extraOptions + " > " + capture.file("out") + " 2> " +
                            capture.file("err");
    ProgramRun r;
    r.status = runCommand(cmd);
    r.out = kestrune::testing::readText(capture.file("out"));
    r.err = kestrune::testing::readText(capture.file("err"));
    return r;
}

// Everything the solver reads, built from an input directory as the run builds it.
inline void buildModel(kestrune45::Model& model, const std::string& io, const std::string& scratch) {
    using namespace kestrune45;
    (void)scratch;
    const ModelInputs in = loadModelInputs(io);
    unpackParameters(model, in);
    makeGrids(model, 2.0);
    buildProfiles(model, in);
    discretiseShocks(model);
    prepareSolverTables(model);
}

using kestrune::testing::lines;

// Sets every entry of a decision-rule table to f(g, t, s, h, iz, ia, ix).
template <class F>
void fillRule(kestrune45::RuleTable& table, F f) {
    using namespace kestrune45;
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int iz = 0; iz < kZetaNodes; ++iz)
                        for (int ia = 0; ia < kAssetPoints; ++ia)
                            for (int ix = 0; ix < kXiNodes; ++ix)
                                table(g, t, s, h, iz, ia, ix) = f(g, t, s, h, iz, ia, ix);
}

}  // namespace k45test
