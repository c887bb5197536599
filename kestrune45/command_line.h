// The kestrune45 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program.
#pragma once

#include "common/run_frame.h"
#include "kestrune45/run.h"

namespace kestrune45 {

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error), 1 when nu or omega is 0 (after its line on standard output).
// `kernels` solve the run unless --solver continuous asks for
// continuousKernels().
int runCommandLine(int argc, char** argv, const Kernels& kernels);

// The pieces of runCommandLine, for callers that run the program otherwise
// (across MPI ranks, many runs in one process). The command line into
// options; false after --help or --version (printed on standard output).
// Throws InputError for a bad option.
bool parseCommandLine(int argc, char** argv, kestrune::RunOptions& options);

// The kernels the options ask for: `kernels`, or continuousKernels() for
// --solver continuous.
Kernels kernelsFor(const kestrune::RunOptions& options, const Kernels& kernels);

// The settings of the run the options ask for, its messages and progress
// through display, its elapsed time counted from startMs.
RunSettings settingsFor(const kestrune::RunOptions& options, kestrune::ProgressDisplay& display, long long startMs);

}  // namespace kestrune45
