// How a program ends when it is stopped: by a signal, or by a library that
// calls exit() on its own (the OpenMP runtime when it cannot create threads).
// Either way the run's temporary files are removed and one line naming the
// program says why.
#pragma once

namespace kestrune {

// Exit status of a run that ran out of a resource (memory, threads).
constexpr int kResourceStatus = 3;

// The reason the programs give when the OpenMP runtime ends them.
constexpr const char* kRuntimeExitReason =
    "the parallel runtime ended the run (it could not create a thread: see the line above); no result replaced";

// Installs handlers for SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ (a signal
// the parent set to be ignored stays ignored). A handled signal removes every
// temporary file of the process, writes "<program>: stopped by <SIGNAME>" on
// standard error and ends the process with status 128 + the signal. During a
// commit's renames the signal waits until the renames are done. Also installs
// the exit guard: an exit() that the program did not ask for (see
// markNormalExit) removes the temporary files, writes "<program>: <reason>"
// and ends with kResourceStatus. `program` must outlive the process.
void installTermination(const char* program, const char* unexpectedExitReason);

// Called by main just before it returns its status: from here on exit() is
// the program's own.
void markNormalExit() noexcept;

// Brackets a commit's renames: a handled signal arriving inside waits for the
// end of the bracket. Nesting and concurrent brackets are counted.
class SignalDeferral {
public:
    SignalDeferral() noexcept;
    ~SignalDeferral();
    SignalDeferral(const SignalDeferral&) = delete;
    SignalDeferral& operator=(const SignalDeferral&) = delete;
};

// "SIGINT", "SIGTERM", ... for the handled signals, "signal N" otherwise
// (without the number for N outside 1 .. 99).
const char* signalName(int sig) noexcept;

}  // namespace kestrune
