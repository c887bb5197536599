// kestrune45: solves and simulates the life-cycle model of saving by single
// retirees in which medical spending is chosen together with consumption.
//
// The command line, the inputs, then the run (kestrune45/run.h: the model
// built from them, the decision rules solved, the sample simulated, every
// result written and put in place at once). An error ends
// the program with one line on standard error and status 2 (3 when the
// machine cannot give the run what it needs; 1, after its line on standard
// output, when nu or omega is 0).
#include "shell/kestrune45_command_line.h"
#include "kestrune45/run.h"

int main(int argc, char** argv) {
    using namespace kestrune45;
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
