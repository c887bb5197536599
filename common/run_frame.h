// What both programs share around a run: options, directories, the process
// clock, progress on standard error, and one place that reports errors.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace kestrune {

// Which solver computes the decision rules: the grid search of the model's
// definition (the default), or the choice on a continuum.
enum class SolverKind { exact, continuous };

// "exact" or "continuous".
const char* solverName(SolverKind kind);

// The line parameter.txt ends with when the solver is not the default
// ("solver: continuous\n"); empty for the default, so that every earlier
// line, and the whole file of a default run, stay as they are.
std::string solverEchoLine(SolverKind kind);

struct RunOptions {
    std::string iofilesPath = "kestrune/iofiles/";  // inputs and simulated panels
    std::string outputPath = "kestrune/output/";    // text results and logs
    std::string dataPath = "kestrune/data/";        // set, not used
    int threads = 0;                                // 0: all hardware threads
    bool progress = false;                          // progress on standard error
    SolverKind solver = SolverKind::exact;          // --solver exact|continuous
};

// Parses the command line. Returns true when the run should go on. For
// --help and --version it prints to standard output and returns false.
// Throws InputError for an unknown option, a bad value or a directory that
// does not exist or is not one. Applies the thread count to OpenMP and starts
// the threads (ResourceError when the machine cannot give them).
bool parseRunOptions(int argc, char** argv, const char* program, const char* summary,
                     RunOptions& options);

// Directory joined with a file name ("dir" + "/" + name unless dir ends in '/').
std::string joinPath(const std::string& dir, const std::string& name);

// Milliseconds of wall time since the process started.
long long processMilliseconds();

// "This program ends in %5d minutes %5d seconds \n " for an elapsed time in ms
// (milliseconds cut off, not rounded).
std::string elapsedMessage(long long ms);

// Progress lines on standard error, shown when enabled (a terminal or
// --progress). Standard output is never touched.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}
    void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    bool enabled() const { return enabled_; }

private:
    bool enabled_;
};

// Runs the program body and returns its status. A RunExit returns its status
// silently; any exception is reported once on standard error as
// "<program>: <message>" and gives 2, or kResourceStatus (3) for a
// ResourceError or memory exhaustion. Marks the exit that follows as the
// program's own (common/termination.h).
int runGuarded(const char* program, const std::function<int()>& body);

}  // namespace kestrune
