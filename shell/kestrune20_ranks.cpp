#include "shell/kestrune20_ranks.h"

#include "shell/divided_run.h"
#include "shell/kestrune20_command_line.h"
#include "kestrune20/run.h"

namespace kestrune20 {

// Each rank solves its share of each period's cash points and simulates its
// share of the sample (the run's phases with the work divided).
int runCommandLineAcrossRanks(int argc, char** argv, const kestrune::Ranks& ranks) {
    return kestrune::runAcrossRanks(
        program(), argc, argv, ranks, kCashPoints, [](const std::string& dir) { return readInputSet(dir); },
        [](const Inputs& inputs, const RunSettings& settings, kestrune::WorkShare& division) {
            run(inputs, settings, division);
        });
}

}  // namespace kestrune20
