/*
 * Carries a program from its command line to its exit status. parseRunOptions fills RunOptions,
 * checks the two directories and sets the OpenMP thread count; a false return means that help or
 * version text was printed and the run should stop. Its InputError is meant to reach runGuarded,
 * which turns exceptions into one line on standard error and a status, so the parse belongs inside
 * the guarded body. The elapsed-time functions share one start time, taken during static
 * initialisation.
 */
#include "common/run_frame.h"

#include <omp.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <new>

#include "common/errors.h"

#ifndef KESTRUNE_VERSION
#define KESTRUNE_VERSION "0.0.0"
#endif

namespace kestrune {

namespace {

// A steady clock keeps elapsed times unaffected by changes to the system time.
const auto kProcessStart = std::chrono::steady_clock::now();

void requireDirectory(const std::string& dir, const char* what) {
    // The error_code overload reports failure as false instead of throwing, so an unreadable path
    // also ends in the InputError below.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw InputError(std::string(what) + " directory '" + dir + "' does not exist");
}

}  // namespace

bool parseRunOptions(int argc, char** argv, const char* program, const char* summary,
                     RunOptions& options) {
    CLI::App app{summary, program};
    app.option_defaults()->always_capture_default();
    bool version = false;
    app.add_option("--iofiles", options.iofilesPath,
                   "Directory of the input matrix files; the simulated panels are written here too")
        ->capture_default_str();
    app.add_option("--output", options.outputPath, "Directory of the text results and logs")
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Number of threads (0: all hardware threads)")
        ->check(CLI::Range(0, 4096))
        ->capture_default_str();
    app.add_flag("--progress", options.progress,
                 "Show progress on standard error (default: only when it is a terminal)");
    // The option is bound to text and mapped to the enum after parsing. solverName must therefore
    // return one of the strings in the IsMember list.
    std::string solver = solverName(options.solver);
    app.add_option("--solver", solver,
                   "Solver of the decision rules: exact (grid search, the default) or continuous (choices "
                   "between grid points, writes accuracy.txt)")
        ->check(CLI::IsMember({"exact", "continuous"}))
        ->capture_default_str();
    app.add_flag("--version", version, "Print the version and exit");
    try {
        // CallForHelp derives from ParseError in CLI11, so its handler has to come first or --help
        // would be reported as an error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return false;
    } catch (const CLI::ParseError& e) {
        throw InputError(std::string(e.what()) + " (see --help)");
    }
    // Handled before the directory checks, so --version works where the input and output
    // directories are absent.
    if (version) {
        std::printf("%s %s\n", program, KESTRUNE_VERSION);
        return false;
    }
    options.solver = (solver == "continuous") ? SolverKind::continuous : SolverKind::exact;
    requireDirectory(options.iofilesPath, "input");
    requireDirectory(options.outputPath, "output");
    // The terminal test can only switch progress on; it never overrides an explicit --progress.
    if (!options.progress && ::isatty(2)) options.progress = true;
    // Zero leaves OpenMP's own default thread count in place.
    if (options.threads > 0) omp_set_num_threads(options.threads);
    return true;
}

const char* solverName(SolverKind kind) { return kind == SolverKind::continuous ? "continuous" : "exact"; }

std::string solverEchoLine(SolverKind kind) {
    if (kind == SolverKind::exact) return "";
    return std::string("solver: ") + solverName(kind) + "\n";
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // Must precede back(), which is undefined on an empty string. The bare name is then relative
    // to the working directory.
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

long long processMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 kProcessStart)
        .count();
}

std::string elapsedMessage(long long ms) {
    // Integer division drops the remainder: 125999 ms gives 125 seconds, shown as 2 minutes 5
    // seconds.
    const long long secondsTotal = ms / 1000;
    const int minutes = static_cast<int>(secondsTotal / 60);
    const int seconds = static_cast<int>(secondsTotal % 60);
    char buf[128];
    std::snprintf(buf, sizeof buf, "This program ends in %5d minutes %5d seconds \n ", minutes, seconds);
    return buf;
}

void Progress::operator()(const char* format, ...) const {
    if (!enabled_) return;
    // Flushing standard output first keeps the two streams in order when both go to the same
    // terminal.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// RunExit does not derive from std::exception and needs its own handler; bad_alloc does, so it
// must be caught before the general case. Both reporting handlers continue to the final return of
// 2.
int runGuarded(const char* program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const RunExit& e) {
        std::fflush(stdout);
        return e.status;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return 2;
}

}  // namespace kestrune
