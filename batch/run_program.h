// One run of a batch, in this process: the program's run function with the
// run's directories and options.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/runs_file.h"
#include "batch/schedule.h"
#include "formats/json_writer.h"

#include <string>
#include <vector>

namespace kestrune {

// The run's command line after the program's name: --iofiles, --output,
// --threads when `threads` > 0 and the options give none, then the options.
std::vector<std::string> runArguments(const BatchRun& batchRun, int threads);

// Parses the run's options with its program's own parser, before any run
// starts; InputError "run N: <the parser's message>" for a mistyped or
// unknown option or a bad value (`run` from 1).
void checkRunOptions(const BatchRun& batchRun, int run);

// Runs the batch run with `threads` OpenMP threads (0: OpenMP's default, which
// OMP_NUM_THREADS sets; a --threads among the run's options wins). Creates
// the output directory when it is missing. The run's manifest.json goes into
// its output directory with its other files (recordExtra adds members to
// it). Never throws: a failure is the outcome's exit status and message, as
// the program alone would give them.
RunOutcome runProgram(const BatchRun& batchRun, int threads,
                      const std::function<void(JsonWriter&)>& recordExtra = nullptr);

// Every file the run reads or writes (its input files and panels in
// iofiles, its text results and logs in output), joined to its directory.
std::vector<std::string> filesOfRun(const BatchRun& batchRun);

}  // namespace kestrune
