// The command-line shell both programs share: the options, the kernels they
// choose, the run's settings, the inputs loaded from --iofiles, the run, and
// the program's messages, errors and exit status.
//
// A program describes itself by a traits struct P:
//   using Inputs, Kernels, RunSettings;
//   static constexpr const char* name;     // "kestrune45", in messages
//   static constexpr const char* summary;  // the --help line
//   static Inputs loadInputs(const std::string& dir);
//   static void run(const Inputs&, const RunSettings&, const Kernels&);
//   static Kernels continuousKernels();    // for --solver continuous
//   static std::vector<std::string> inputFileNames();  // every input file, for the manifest
#pragma once

#include <cstdio>

#include "driver/manifest.h"
#include "driver/run_frame.h"
#include "shell/run_arguments.h"
#include "formats/termination.h"

namespace kestrune {

// The command line into options; false after --help or --version (printed
// on standard output). Throws InputError for a bad option.
template <class P>
bool parseCommandLine(int argc, char** argv, RunOptions& options) {
    return parseRunOptions(argc, argv, P::name, P::summary, options);
}

// The kernels the options ask for: `kernels`, or the continuous solver's.
template <class P>
typename P::Kernels kernelsFor(const RunOptions& options, const typename P::Kernels& kernels) {
    return options.solver == SolverKind::continuous ? P::continuousKernels() : kernels;
}

// The settings of the run the options ask for, its messages and progress
// through display, its elapsed time counted from startMs.
template <class P>
typename P::RunSettings settingsFor(const RunOptions& options, ProgressDisplay& display, long long startMs) {
    typename P::RunSettings settings;
    applyRunOptions(options, display, startMs, settings);
    return settings;
}

// The run's manifest.json when the options ask for it (--manifest), started
// now (before the inputs are read): argv as given, `ranks` MPI ranks.
template <class P>
ExtraText manifestFor(const RunOptions& options, int argc, char** argv, int ranks) {
    if (!options.manifest) return {};
    return manifestRecord(startRunManifest(P::name, options, argc, argv, P::inputFileNames(), ranks));
}

// The whole program: what main() returns (0 after a run, 2 after an error
// with one line on standard error, 1 with the text of a RunExit on standard
// output, 3 when the machine cannot give the run what it needs). `kernels`
// solve the run unless the options choose the continuous solver.
template <class P>
int runCommandLine(int argc, char** argv, const typename P::Kernels& kernels) {
    installTermination(P::name, kRuntimeExitReason);
    return runGuarded(P::name, [&] {
        RunOptions options;
        if (!parseCommandLine<P>(argc, argv, options)) return 0;
        const typename P::Kernels chosen = kernelsFor<P>(options, kernels);
        const long long startMs = processMilliseconds();
        ProgressDisplay display(P::name, options.progress, options.progressInPlace);
        ExtraText record = manifestFor<P>(options, argc, argv, 1);
        const typename P::Inputs inputs = P::loadInputs(options.iofilesPath);
        typename P::RunSettings settings = settingsFor<P>(options, display, startMs);
        settings.record = std::move(record);
        P::run(inputs, settings, chosen);
        display.finish();
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace kestrune
