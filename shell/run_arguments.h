// A program's command line read into its run options: the options every
// run takes, their defaults in --help, and the checks of their values.
#pragma once

#include "driver/run_frame.h"

namespace kestrune {

// The command line into options and nothing else: no directory looked at,
// no thread started. Returns false after --help or --version (printed on
// standard output when `print`); throws InputError for an unknown option or
// a bad value (so a caller can check a run's options long before it starts).
bool readRunArguments(int argc, char** argv, const char* program, const char* summary, RunOptions& options,
                      bool print = true);

// Parses the command line. Returns true when the run should go on. For
// --help and --version it prints to standard output and returns false.
// Throws InputError for an unknown option, a bad value or a directory that
// does not exist or is not one. Starts the threads (ResourceError when the
// machine cannot give them); each run then applies its own thread count.
bool parseRunOptions(int argc, char** argv, const char* program, const char* summary,
                     RunOptions& options);

}  // namespace kestrune
