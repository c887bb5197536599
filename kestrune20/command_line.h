// The kestrune20 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program.
#pragma once

#include "kestrune20/run.h"

namespace kestrune20 {

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error).
int runCommandLine(int argc, char** argv, const Kernels& kernels);

}  // namespace kestrune20
