/*
 * Turns a program's command line into RunOptions in two stages. readRunArguments declares the
 * options on a CLI11 app, lets parseToolOptions parse them and stores the values, touching neither
 * directories nor threads. parseRunOptions calls it first, then checks the two directories, sets
 * the OpenMP thread count, starts the threads and settles how progress is shown. The values
 * already in the RunOptions passed in serve as the defaults, so --help shows those.
 */
#include "shell/run_arguments.h"

#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "shell/tool_options.h"

namespace kestrune {

namespace {

// stat follows symbolic links, so a link to a directory passes. Only existence and type are
// checked here, not whether the directory can be written.
void requireDirectory(const std::string& dir, const char* what) {
    struct stat st {};
    const std::string where = std::string(what) + " directory '" + dir + "'";
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) throw InputError(where + " does not exist");
        throw InputError(errnoReason((where + " cannot be used").c_str(), errno));
    }
    if (S_ISREG(st.st_mode)) throw InputError(where + " is a regular file, not a directory");
    if (!S_ISDIR(st.st_mode)) throw InputError(where + " is not a directory");
}


// The thread count: a whole number from 0 to kMaxThreads.
std::string checkThreads(const std::string& text) {
    const std::string outside = text + " is outside 0 .. " + std::to_string(kMaxThreads);
    int n = 0;
    // from_chars stops at the first character that cannot belong to the number: "3x" gives 3 but
    // leaves end short of the text's end, so it is refused below. "-1" parses whole and is left to
    // the range check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Tested before the general error, so that 99999999999, which overflows int, is called out of
    // range and not "not a number".
    if (ec == std::errc::result_out_of_range) return outside;
    if (ec != std::errc() || end != text.data() + text.size()) return text + " is not a number";
    if (n < 0 || n > kMaxThreads) return outside;
    // An empty string tells CLI11 that the value passes.
    return "";
}

}  // namespace

bool readRunArguments(int argc, char** argv, const char* program, const char* summary, RunOptions& options,
                      bool print) {
    CLI::App app{summary, program};
    // Options copy these defaults when they are added, so this has to come before the add_option
    // calls.
    app.option_defaults()->always_capture_default();
    app.add_option("--iofiles", options.iofilesPath,
                   "Directory of the input matrix files; the simulated panels are written here too")
        ->capture_default_str();
    app.add_option("--output", options.outputPath, "Directory of the text results and logs")
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Number of threads (0: all hardware threads)")
        ->check(CLI::Validator(checkThreads, "INT in 0 .. " + std::to_string(kMaxThreads), ""))
        ->capture_default_str();
    // The option is a yes/no text, the field a bool. Starting from the field's value means an
    // option not given writes the same value back.
    std::string ruleText = options.ruleText ? "yes" : "no";
    app.add_option("--rule-text", ruleText,
                   "Write the decision-rule text files (no: every other file is written as in a full run)")
        ->check(CLI::IsMember({"yes", "no"}))
        ->capture_default_str();
    bool noSync = false;
    app.add_flag("--no-sync", noSync,
                 "Do not flush the outputs to disk before and after they are put in place (faster; for "
                 "scratch runs: a power cut soon after may lose the results)");
    app.add_flag("--progress", options.progress,
                 "Show progress on standard error (default: only when it is a terminal, as one line updated in place)");
    std::string solver = solverName(options.solver);
    app.add_option("--solver", solver,
                   "Solver of the decision rules: exact (grid search, the default), continuous (choices "
                   "between grid points, writes accuracy.txt) or egm (the same choices by the endogenous grid)")
        ->check(CLI::IsMember({"exact", "continuous", "egm"}))
        ->capture_default_str();
    app.add_flag("--manifest", options.manifest,
                 "Also write manifest.json into the output directory: version, options, input files' SHA-256, "
                 "times");
    // ruleText, sync and solver are still in locals here, so a return for --help leaves those
    // three fields as they came.
    if (!parseToolOptions(app, argc, argv, print)) return false;
    parseSolverName(solver, options.solver);
    options.ruleText = ruleText == "yes";
    options.sync = !noSync;
    return true;
}

bool parseRunOptions(int argc, char** argv, const char* program, const char* summary,
                     RunOptions& options) {
    if (!readRunArguments(argc, argv, program, summary, options)) return false;
    requireDirectory(options.iofilesPath, "input");
    requireDirectory(options.outputPath, "output");
    // 0 leaves OpenMP's own count in place. The call affects only parallel regions that begin
    // later, hence its place before startThreads.
    if (options.threads > 0) omp_set_num_threads(options.threads);
    startThreads();
    // Descriptor 2 is standard error: a terminal turns progress on even without --progress, while
    // redirected output needs the option and is not updated in place.
    options.progressInPlace = ::isatty(2) != 0;
    if (options.progressInPlace) options.progress = true;
    return true;
}

}  // namespace kestrune
