#include "kestrune20/command_line.h"

#include <cstdio>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"

namespace kestrune20 {

int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    kestrune::installTermination("kestrune20", kestrune::kRuntimeExitReason);
    return kestrune::runGuarded("kestrune20", [&] {
        kestrune::RunOptions options;
        if (!kestrune::parseRunOptions(argc, argv, "kestrune20",
                                       "kestrune20: solves and simulates the model of single retirees with "
                                       "exogenous medical costs and a random return on savings.",
                                       options))
            return 0;
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display("kestrune20", options.progress, options.progressInPlace);
        const Inputs inputs = loadInputs(options.iofilesPath);

        RunSettings settings;
        kestrune::applyRunOptions(options, display, startMs, settings);
        run(inputs, settings, options.solver == kestrune::SolverKind::continuous ? continuousKernels() : kernels);
        display.finish();
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace kestrune20
