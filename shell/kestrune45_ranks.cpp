#include "shell/kestrune45_ranks.h"

#include "shell/divided_run.h"
#include "shell/kestrune45_command_line.h"
#include "kestrune45/run.h"

namespace kestrune45 {

// Each rank solves its share of each age's asset points and simulates its
// share of the sample (the run's phases with the work divided).
int runCommandLineAcrossRanks(int argc, char** argv, const kestrune::Ranks& ranks) {
    return kestrune::runAcrossRanks(
        program(), argc, argv, ranks, kAssetPoints, [](const std::string& dir) { return readInputSet(dir); },
        [](const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division) {
            run(inputs, settings, division);
        });
}

}  // namespace kestrune45
