// How every tool (kestrune-export, kestrune-inputs, kestrune-fmt, the demo
// generators, the batch) starts and ends: signals handled as the programs
// handle them, errors reported once, and standard output checked at the end.
#pragma once

#include <functional>

namespace kestrune {

// Exit status of a tool whose standard output could not be written.
constexpr int kStandardOutputStatus = 2;

// Installs the signal handling of formats/termination.h (a signal removes the
// tool's temporary files and ends it with 128 + N), runs `body` as
// runGuarded does and returns finishStandardOutput's status.
int runTool(const char* program, const std::function<int()>& body);

// Flushes standard output and checks that everything written to it got
// there; throws FileError "standard output: write failed (...)" when not.
void checkStandardOutput();

// Flushes standard output and checks that everything written to it got
// there. When not, writes "<program>: standard output: write failed (...)"
// on standard error and returns kStandardOutputStatus; otherwise, or when
// `status` already says the tool failed (and why), returns `status`.
int finishStandardOutput(const char* program, int status);

}  // namespace kestrune
