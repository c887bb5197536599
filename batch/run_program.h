// One run of a batch, in this process: the program's run function with the
// run's directories and options.
#pragma once

#include "batch/runs_file.h"
#include "batch/schedule.h"

#include <string>
#include <vector>

namespace kestrune {

// Runs spec with `threads` OpenMP threads (0: OpenMP's default, which
// OMP_NUM_THREADS sets; a --threads among the run's options wins). Creates
// the output directory when it is missing. Never throws: a failure is the
// outcome's exit status and message, as the program alone would give them.
RunOutcome runProgram(const RunSpec& spec, int threads);

// Every file the run reads or writes (its input files and panels in
// iofiles, its text results and logs in output), joined to its directory.
std::vector<std::string> filesOfRun(const RunSpec& spec);

}  // namespace kestrune
