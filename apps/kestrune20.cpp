// kestrune20: solves and simulates the life-cycle model of single retirees
// with exogenous medical costs and a random return on savings.
//
// The command line, the inputs, then the run (kestrune20/run.h: the model
// built from them, the decision rules solved, the sample simulated, every
// result written and put in place at once). An error ends
// the program with one line on standard error and status 2 (3 when the
// machine cannot give the run what it needs).
#include "shell/kestrune20_command_line.h"
#include "kestrune20/run.h"

int main(int argc, char** argv) {
    using namespace kestrune20;
    kestrune::installTermination(program().name, kestrune::kRuntimeExitReason);
    try {
        kestrune::RunOptions options;
        if (!kestrune::parseCommandLine(program(), argc, argv, options)) return kestrune::programPrintedHelp(program().name);
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display(program().name, options.progress, options.progressInPlace);
        kestrune::ExtraText manifest = kestrune::manifestFor(program(), options, argc, argv, 1);
        const Inputs inputs = readInputSet(options.iofilesPath);
        RunSettings settings = kestrune::settingsFor(options, display, startMs);
        settings.record = std::move(manifest);

        run(inputs, settings);

        display.finish();
        return kestrune::programEnds(0);
    } catch (...) {
        return kestrune::programFails(program().name);
    }
}
