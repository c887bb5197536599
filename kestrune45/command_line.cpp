#include "kestrune45/command_line.h"

#include <cstdio>

#include "common/run_frame.h"
#include "common/termination.h"

namespace kestrune45 {

int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    kestrune::installTermination("kestrune45", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune45", [&] {
        kestrune::RunOptions options;
        if (!kestrune::parseRunOptions(argc, argv, "kestrune45",
                                       "kestrune45: solve and simulate the life-cycle model of saving by single "
                                       "retirees with chosen medical spending",
                                       options))
            return 0;
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display("kestrune45", options.progress, options.progressInPlace);
        const Inputs inputs = loadInputs(options.iofilesPath);

        RunSettings settings;
        settings.threads = options.threads;
        settings.outputDir = options.outputPath;
        settings.panelDir = options.iofilesPath;
        settings.ruleText = options.ruleText;
        settings.sync = options.sync;
        settings.progress = display.progressFn();
        settings.messages = display.messageFn();
        settings.startMs = startMs;
        const bool continuous = options.solver == kestrune::SolverKind::continuous;
        run(inputs, settings, continuous ? continuousKernels() : kernels);
        display.finish();
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace kestrune45
