/*
 * Carries a program start through to an exit status: options are parsed first, and the inputs,
 * settings and kernels that follow from them are handed to run().
 */
#include "kestrune45/command_line.h"

#include <cstdio>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"

namespace kestrune45 {

bool parseCommandLine(int argc, char** argv, kestrune::RunOptions& options) {
    return kestrune::parseRunOptions(argc, argv, "kestrune45",
                                     "kestrune45: solve and simulate the life-cycle model of saving by single "
                                     "retirees with chosen medical spending",
                                     options);
}

// Any solver kind other than continuous keeps the caller's kernels.
Kernels kernelsFor(const kestrune::RunOptions& options, const Kernels& kernels) {
    return options.solver == kestrune::SolverKind::continuous ? continuousKernels() : kernels;
}

// Starts from a default RunSettings, so a field that applyRunOptions leaves alone keeps its
// default.
RunSettings settingsFor(const kestrune::RunOptions& options, kestrune::ProgressDisplay& display, long long startMs) {
    RunSettings settings;
    kestrune::applyRunOptions(options, display, startMs, settings);
    return settings;
}

// Termination handling is installed before the guarded body, so it already covers parsing and
// loading. The start time is read before loadInputs, which makes loading count towards elapsed
// time. An exception skips display.finish() and the flush.
int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    kestrune::installTermination("kestrune45", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune45", [&] {
        kestrune::RunOptions options;
        if (!parseCommandLine(argc, argv, options)) return 0;
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display("kestrune45", options.progress, options.progressInPlace);
        const Inputs inputs = loadInputs(options.iofilesPath);
        run(inputs, settingsFor(options, display, startMs), kernelsFor(options, kernels));
        display.finish();
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace kestrune45
