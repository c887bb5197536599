// The kestrune45 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program.
#pragma once

#include "kestrune45/run.h"

namespace kestrune45 {

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error), 1 when nu or omega is 0 (after its line on standard output).
// `kernels` solve the run unless --solver continuous asks for
// continuousKernels().
int runCommandLine(int argc, char** argv, const Kernels& kernels);

}  // namespace kestrune45
