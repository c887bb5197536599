// kestrune-estimate: estimation of either program's parameters by the method
// of simulated moments, driven by one TOML file; and simulate-moments, the
// moments of one run in the data layout.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"
#include "common/tool_options.h"
#include "estimate/estimate_command.h"
#include "estimate/estimation_config.h"
#include "estimate/model_runner.h"

namespace {

constexpr const char* kProgram = "kestrune-estimate";

int estimateMain(int argc, char** argv) {
    CLI::App app{"kestrune-estimate: estimates parameters of kestrune45 or kestrune20 by the method of simulated "
                 "moments (kestrune-estimate simulate-moments FILE.toml OUT.csv: the moments of one run in the "
                 "data layout)",
                 kProgram};
    std::string file;
    bool resume = false, version = false, quiet = false;
    // -1 lies outside the accepted range 0 to 4096, so it marks the option as not given, while 0
    // remains a real request for all threads.
    int threads = -1;
    // Not marked required, so that --version works without a file; the check for an empty name
    // comes after the version is printed.
    app.add_option("FILE", file, "The estimation's TOML file");
    app.add_flag("--resume", resume, "Continue from the evaluation log in the output directory: a logged point is "
                                     "not run again [off]");
    app.add_option("--threads", threads, "Threads of the runs (0: all) [the TOML's threads]")
        ->check(CLI::Range(0, 4096));
    app.add_flag("--quiet", quiet, "No progress on standard error [off]");
    app.add_flag("--version", version, "Print the version and exit");
    if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
    if (version) {
        std::printf("%s %s\n", kProgram, KESTRUNE_VERSION);
        return 0;
    }
    if (file.empty()) throw kestrune::InputError("FILE is required (see --help)");
    using namespace kestrune::estimate;
    const EstimationConfig config = readEstimationConfig(file);
    const auto runner = makeModelRunner(config.program, config.inputs, config.solver, config.groups);
    CommandOptions options;
    options.resume = resume;
    options.threads = threads;
    options.progress = !quiet;
    // Progress is redrawn in place only when standard error is a terminal, since a redirected
    // stream would collect the control output.
    options.progressInPlace = isatty(STDERR_FILENO) == 1;
    estimateCommand(config, *runner, options);
    return 0;
}

int simulateMomentsMain(int argc, char** argv) {
    CLI::App app{"kestrune-estimate simulate-moments: the moments of one run at the base parameters, in the data "
                 "layout moment,value,variance",
                 "kestrune-estimate simulate-moments"};
    std::string file, out;
    int threads = -1;
    app.add_option("FILE", file, "The estimation's TOML file (program, inputs, solver, groups, min_cell)")
        ->required();
    app.add_option("OUT", out, "The CSV file to write")->required();
    app.add_option("--threads", threads, "Threads of the run (0: all) [the TOML's threads]")
        ->check(CLI::Range(0, 4096));
    if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
    using namespace kestrune::estimate;
    const EstimationConfig config = readEstimationConfig(file);
    // An explicit 0 passes the test and means all threads; only the unset -1 falls back to the
    // TOML's value. Warnings go to standard error, apart from the CSV file.
    simulateMoments(config, out, threads >= 0 ? threads : config.threads, [](const std::string& w) {
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::installTermination(kProgram, kestrune::kRuntimeExitReason);
    const int status = kestrune::runGuarded(kProgram, [&] {
        // Tested before any option parsing, because estimateMain would take the word
        // simulate-moments as its FILE. Shifting by one puts the subcommand in the program-name
        // slot: four arguments, with FILE and OUT last, become three, and the parser sees just
        // those two operands.
        if (argc > 1 && std::string(argv[1]) == "simulate-moments") return simulateMomentsMain(argc - 1, argv + 1);
        return estimateMain(argc, argv);
    });
    // Reached whenever runGuarded returns, whatever the status, so an error it turned into an exit
    // code is also marked as a normal exit.
    kestrune::markNormalExit();
    return status;
}
