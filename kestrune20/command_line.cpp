/*
 * Runs the program from arguments to exit status. runCommandLine parses the options, picks the
 * kernels, loads the inputs and calls run, all inside runGuarded so that an exception becomes the
 * program's error exit. The smaller functions hold the steps that other callers can reuse, and
 * they must be called in the same order because each needs the parsed options.
 */
#include "kestrune20/command_line.h"

#include <cstdio>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"

namespace kestrune20 {

bool parseCommandLine(int argc, char** argv, kestrune::RunOptions& options) {
    return kestrune::parseRunOptions(argc, argv, "kestrune20",
                                     "kestrune20: solves and simulates the model of single retirees with "
                                     "exogenous medical costs and a random return on savings.",
                                     options);
}

Kernels kernelsFor(const kestrune::RunOptions& options, const Kernels& kernels) {
    // The continuous solver brings its own kernels, so the ones passed in are then ignored.
    return options.solver == kestrune::SolverKind::continuous ? continuousKernels() : kernels;
}

RunSettings settingsFor(const kestrune::RunOptions& options, kestrune::ProgressDisplay& display, long long startMs) {
    RunSettings settings;
    kestrune::applyRunOptions(options, display, startMs, settings);
    return settings;
}

int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    kestrune::installTermination("kestrune20", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune20", [&] {
        kestrune::RunOptions options;
        // Help and version requests end here with status 0, before any input is read.
        if (!parseCommandLine(argc, argv, options)) return 0;
        const Kernels chosen = kernelsFor(options, kernels);
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display("kestrune20", options.progress, options.progressInPlace);
        const Inputs inputs = loadInputs(options.iofilesPath);
        run(inputs, settingsFor(options, display, startMs), chosen);
        display.finish();
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace kestrune20
