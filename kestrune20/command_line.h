// The kestrune20 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program.
#pragma once

#include "common/run_frame.h"
#include "kestrune20/run.h"

namespace kestrune20 {

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error).
int runCommandLine(int argc, char** argv, const Kernels& kernels);

// The pieces of runCommandLine, for callers that run the program otherwise
// (across MPI ranks, many runs in one process). The command line into
// options; false after --help or --version (printed on standard output).
// Throws InputError for a bad option.
bool parseCommandLine(int argc, char** argv, kestrune::RunOptions& options);

// The kernels the options ask for: `kernels`, or the continuous solver's.
Kernels kernelsFor(const kestrune::RunOptions& options, const Kernels& kernels);

// The settings of the run the options ask for, its messages and progress
// through display, its elapsed time counted from startMs.
RunSettings settingsFor(const kestrune::RunOptions& options, kestrune::ProgressDisplay& display, long long startMs);

}  // namespace kestrune20
