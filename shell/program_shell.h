// What both programs' mains share around a run: the command line into
// options, the run's settings from them, the manifest, and the process's
// exit (a failure mapped to its status and message by failureOf,
// driver/run_frame.h).
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "formats/termination.h"
#include "driver/manifest.h"
#include "driver/run_frame.h"
#include "driver/run_settings.h"
#include "shell/run_arguments.h"
#include "shell/tool_main.h"

namespace kestrune {

// A program as its command line shows it.
struct ProgramInfo {
    const char* name;     // "kestrune45", in messages
    const char* summary;  // the --help line
    std::vector<std::string> inputFiles;  // every input file, for the manifest
};

// The command line into options; false after --help or --version (printed
// on standard output). Throws InputError for a bad option.
inline bool parseCommandLine(const ProgramInfo& program, int argc, char** argv, RunOptions& options) {
    return parseRunOptions(argc, argv, program.name, program.summary, options);
}

// The settings of the run the options ask for: threads, the solver, the text
// directory, the panels beside the inputs, the rule text, its messages and
// progress through display, its elapsed time counted from startMs.
inline RunSettings settingsFor(const RunOptions& options, ProgressDisplay& display, long long startMs) {
    RunSettings settings;
    settings.threads = options.threads;
    settings.solver = options.solver;
    settings.outputDir = options.outputPath;
    settings.panelDir = options.iofilesPath;
    settings.ruleText = options.ruleText;
    settings.sync = options.sync;
    settings.progress = display.progressFn();
    settings.messages = display.messageFn();
    settings.warnings = display.warningFn();
    settings.startMs = startMs;
    return settings;
}

// The run's manifest.json when the options ask for it (--manifest), started
// now (before the inputs are read): argv as given, `ranks` MPI ranks.
inline ExtraText manifestFor(const ProgramInfo& program, const RunOptions& options, int argc, char** argv,
                             int ranks) {
    if (!options.manifest) return {};
    return manifestRecord(startRunManifest(program.name, options, argc, argv, program.inputFiles, ranks));
}

// main's return after its run (or --help): standard output flushed, and the
// exit that follows marked as the program's own (formats/termination.h).
inline int programEnds(int status) {
    std::fflush(stdout);
    markNormalExit();
    return status;
}

// main's return after --help or --version: a standard output that could
// not take the text (a full disk, a closed pipe) is a failure, as in the tools.
inline int programPrintedHelp(const char* program) { return programEnds(finishStandardOutput(program, 0)); }

// main's return from a catch block: the current exception reported as the
// programs report it ("<program>: <message>" on standard error, or a
// RunExit's text on standard output) and its status (2; 1 for RunExit's; 3
// when the machine cannot give the run what it needs).
inline int programFails(const char* program) {
    const Failure failure = failureOf(std::current_exception());
    reportFailure(program, failure);
    markNormalExit();
    return failure.status;
}

}  // namespace kestrune
