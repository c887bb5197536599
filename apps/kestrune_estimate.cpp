// kestrune-estimate: estimation of either program's parameters by the method
// of simulated moments, driven by one TOML file; simulate-moments, the
// moments of one run in the data layout; apply and counterfactual, from a
// finished estimation to its inputs and to policy effects.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/sha256.h"
#include "formats/termination.h"
#include "shell/tool_main.h"
#include "base/version.h"
#include "shell/tool_options.h"
#include "driver/manifest.h"
#include "estimate/apply.h"
#include "estimate/counterfactual.h"
#include "estimate/estimate_command.h"
#include "estimate/estimation_record.h"
#include "estimate/estimation_manifest.h"
#include "estimate/estimation_config.h"
#include "estimate/model_runner.h"
#include "estimate/panel_moments.h"
#if defined(KESTRUNE_MPI)
#include "driver/ranks/ranks.h"
#include "estimate/rank_batch.h"
#endif

namespace {

// Chooses a command from the first argument and hands it the rest; each command parses its own
// options, reads its TOML file or estimation directory, and calls the estimation library. A Place
// made in main tells each command which rank it runs on. In an MPI build, the estimation and the
// counterfactual split after the model runner and the parameter names are built: the first rank
// drives the work and the others serve evaluations until told to stop. The remaining commands do
// their work on the first rank alone. Errors are reported by the first rank only.
constexpr const char* kProgram = "kestrune-estimate";

// Where this process stands: alone, or one of the ranks of mpirun (the first
// runs the estimation and prints; the others run the Jacobian's points).
struct Place {
    // True by default, so a build without MPI takes the first rank's path everywhere.
    bool first = true;
#if defined(KESTRUNE_MPI)
    kestrune::Ranks ranks;
    // The lowest level until main stores the one MPI granted; estimateMain compares it before
    // sharing out starts.
    int threadLevel = MPI_THREAD_SINGLE;
#endif
};

#if defined(KESTRUNE_MPI)
// Ends the other ranks' service however the first rank's estimation ends.
struct ServiceStop {
    // A reference, so the Ranks object must outlive the guard. It refers to the Place in main,
    // which does.
    const kestrune::Ranks& ranks;
    // Runs on a normal return and when an exception unwinds the first rank. Without it the other
    // ranks would stay in serveEvaluations.
    ~ServiceStop() { kestrune::estimate::stopServing(ranks); }
};
#endif

// Runs the estimation on the first rank and an evaluation service on the others. Both sides read
// the same file, so they build the same runner and the same list of names before they part.
int estimateMain(int argc, char** argv, const Place& place) {
    CLI::App app{"kestrune-estimate: estimates parameters of kestrune45 or kestrune20 by the method of simulated "
                 "moments (kestrune-estimate simulate-moments FILE.toml OUT.csv: the moments of one run in the "
                 "data layout; kestrune-estimate data-moments DATA.toml OUT.csv: those of a survey panel; apply "
                 "EST_DIR OUT: the inputs at an estimate; counterfactual EST_DIR POLICY.toml: policies beside the "
                 "baseline at an estimate, with standard errors)",
                 kProgram};
    std::string file;
    bool resume = false, quiet = false, strict = false;
    // -1 stands for an option not given, because 0 already means all threads. The range check
    // keeps a user from entering -1.
    int threads = -1;
    // Not marked as required, unlike the arguments of the other commands; the check after parsing
    // reports a missing FILE.
    app.add_option("FILE", file, "The estimation's TOML file");
    app.add_flag("--resume", resume, "Continue from the evaluation log in the output directory: a logged point is "
                                     "not run again [off]");
    app.add_option("--threads", threads, "Threads of the runs (0: all) [the TOML's threads]")
        ->check(CLI::Range(0, 4096));
    app.add_flag("--quiet", quiet, "No progress on standard error [off]");
    app.add_flag("--strict", strict, "Exit with status 3 when the result has a warning of the diagnostics (a "
                                     "search that did not converge, a parameter at a bound, weak identification) "
                                     "[off]");
    if (!kestrune::parseToolOptions(app, argc, argv, place.first)) return 0;  // --help, --version
    if (file.empty()) throw kestrune::InputError("FILE is required (see --help)");
    using namespace kestrune::estimate;
    const std::string started = kestrune::utcTimestamp();
    const EstimationConfig config = readEstimationConfig(file);
    const auto runner = makeModelRunner(config.program, config.inputs, config.solver, config.groups);
    CommandOptions options;
#if defined(KESTRUNE_MPI)
    // Parameter names in the order of the file. The first rank and the serving ranks must hold the
    // same list, as both sides of the service are given it.
    std::vector<std::string> names;
    for (const ParameterSpec& p : config.parameters) names.push_back(p.name);
    if (!place.first) {
        // Returns once the first rank ends the service. The thread count is the command line's
        // when given, 0 included, and the TOML's otherwise.
        serveEvaluations(place.ranks, *runner, names, threads >= 0 ? threads : config.threads);
        return 0;
    }
    // Made before any work is handed out, so that each way out of this function from here on ends
    // the service.
    const ServiceStop stop{place.ranks};
    // With a single rank there is nobody to share with, and options.batch keeps its default.
    if (place.ranks.size > 1) {
        options.batch = rankBatch(place.ranks, *runner, names);
        // Starts are shared out only when there are at least two, no more than kMaxRankStarts, and
        // MPI allows calls from several threads at once. With starts = 1, or a lower thread level,
        // options.starts keeps its default.
        if (config.starts > 1 && config.starts <= kMaxRankStarts && place.threadLevel >= MPI_THREAD_MULTIPLE)
            options.starts = rankStarts(place.ranks, *runner, names, config.starts);
    }
#endif
    options.resume = resume;
    options.strict = strict;
    // Passed on unresolved, so a value of -1 reaches estimateCommand, which is also given the
    // config.
    options.threads = threads;
    options.progress = !quiet;
    options.progressInPlace = isatty(STDERR_FILENO) == 1;
    int ranks = 1;
#if defined(KESTRUNE_MPI)
    ranks = place.ranks.size;
#endif
    // argv + 1 leaves out the program's name, since this command is called with the original
    // argument list.
    const kestrune::Manifest manifest = estimationManifest(
        config, started, std::vector<std::string>(argv + 1, argv + argc), threads, resume, quiet, ranks);
    // Only the address is stored; manifest has to live until estimateCommand returns.
    options.manifest = &manifest;
    const EstimationResult result = estimateCommand(config, *runner, options);
    // Diagnostics change the exit status only under --strict; without it a result with warnings
    // still ends with 0.
    return strict && !result.diagnostics.empty() ? kStrictExitStatus : 0;
}

// Computes the moments of one run and writes them to OUT. The arguments arrive shifted by
// dispatch, so argv[0] is the command's own name and FILE is the first argument parsed.
int simulateMomentsMain(int argc, char** argv, const Place& place) {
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
    if (!kestrune::parseToolOptions(app, argc, argv, place.first)) return 0;
    if (!place.first) return 0;  // one run: the first rank's
    using namespace kestrune::estimate;
    const EstimationConfig config = readEstimationConfig(file);
    // Without --threads the TOML's count is used: -1 with a TOML value of 8 gives 8, while an
    // explicit 0 stays 0.
    simulateMoments(config, out, threads >= 0 ? threads : config.threads, [](const std::string& w) {
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str());
    });
    return 0;
}

// Turns a survey panel into a moments file, with warnings sent to standard error.
int dataMomentsMain(int argc, char** argv, const Place& place) {
    CLI::App app{"kestrune-estimate data-moments: the moments of a survey panel (a CSV table, one row a person and "
                 "year) by a program's moment definition, in the data layout moment,value,variance",
                 "kestrune-estimate data-moments"};
    std::string file, out, sample;
    // Starts at 0 and not at -1, because this command passes the count on as it is, with no value
    // from the TOML to fall back on.
    int threads = 0;
    app.add_option("DATA", file, "The data-moments TOML file (table, program, groups, bootstrap, [columns])")
        ->required();
    app.add_option("OUT", out, "The CSV file to write")->required();
    app.add_option("--threads", threads, "Threads of the bootstrap (0: all) [0]")->check(CLI::Range(0, 4096));
    app.add_option("--sample", sample,
                   "Also write the program's input set with the panel's people as its sample into this directory "
                   "(the rest from the TOML's inputs)");
    if (!kestrune::parseToolOptions(app, argc, argv, place.first)) return 0;
    // Leaves before the TOML is read, so that one rank alone writes the output.
    if (!place.first) return 0;
    using namespace kestrune::estimate;
    dataMomentsCommand(
        readPanelMomentsConfig(file), out, threads,
        [](const std::string& w) { std::fprintf(stderr, "%s: warning: %s\n", kProgram, w.c_str()); }, sample);
    return 0;
}

// Writes the inputs at a finished estimate, reading everything it needs from the estimation's
// directory.
int applyMain(int argc, char** argv, const Place& place) {
    CLI::App app{"kestrune-estimate apply: the inputs at an estimate, an input directory or (OUT ending in .toml) "
                 "the named inputs, with the estimation's solver recorded in the manifest beside them",
                 "kestrune-estimate apply"};
    std::string dir, out;
    app.add_option("EST_DIR", dir, "The estimation's output directory")->required();
    app.add_option("OUT", out, "The input directory or the .toml file to write")->required();
    if (!kestrune::parseToolOptions(app, argc, argv, place.first)) return 0;
    if (!place.first) return 0;
    using namespace kestrune::estimate;
    const std::string started = kestrune::utcTimestamp();
    const EstimationRecord record = readEstimationRecord(dir);
    // The manifest receives the start time taken before the record was read and the arguments
    // including argv[0], which after dispatch is the word apply.
    applyEstimate(record, out, applyManifest(record, out, started, std::vector<std::string>(argv, argv + argc)));
    return 0;
}

// Compares policies with the baseline at an estimate. The ranks read the record and the policy
// file alike, then divide as in estimateMain: the first drives, the others evaluate.
int counterfactualMain(int argc, char** argv, const Place& place) {
    CLI::App app{"kestrune-estimate counterfactual: the baseline at an estimate and each policy of POLICY.toml on "
                 "the estimation's sample and solver; effects.csv with the delta-method standard errors, the "
                 "policies' plots and the manifest",
                 "kestrune-estimate counterfactual"};
    std::string dir, file, output = "counterfactual";
    int threads = -1;
    bool quiet = false;
    app.add_option("EST_DIR", dir, "The estimation's output directory")->required();
    app.add_option("POLICY", file, "The policies' TOML file ([[policy]] name, scale, set)")->required();
    app.add_option("--output", output, "The results' directory [counterfactual]");
    app.add_option("--threads", threads, "Threads of the runs (0: all) [the estimation's threads]")
        ->check(CLI::Range(0, 4096));
    app.add_flag("--quiet", quiet, "No progress on standard error [off]");
    if (!kestrune::parseToolOptions(app, argc, argv, place.first)) return 0;
    using namespace kestrune::estimate;
    const std::string started = kestrune::utcTimestamp();
    const EstimationRecord record = readEstimationRecord(dir);
    // Refers into record, so record must stay alive as long as config is used.
    const EstimationConfig& config = record.config;
    const auto runner = makeModelRunner(config.program, config.inputs, config.solver, config.groups);
    const PolicyFile policies = readPolicyFile(file, *runner);
    // Done on each rank before the service begins, so a policy file that is refused stops them
    // before any evaluation is handed out.
    checkPolicySolver(policies, record);
    CounterfactualOptions options;
    options.output = output;
    // Settled once, so that the serving ranks, the first rank and the manifest use the same count.
    options.threads = threads >= 0 ? threads : config.threads;
#if defined(KESTRUNE_MPI)
    // Built from the estimated parameters and the policies together, and the same on each rank
    // because they read the same files.
    const std::vector<std::string> names = scenarioParameters(record.names, policies.policies);
    if (!place.first) {
        serveEvaluations(place.ranks, *runner, names, options.threads);
        return 0;
    }
    const ServiceStop stop{place.ranks};
    if (place.ranks.size > 1) options.batch = rankBatch(place.ranks, *runner, names);
#endif
    // Under --quiet the callback is left unset.
    if (!quiet)
        options.progress = [](const std::string& line) { std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str()); };
    kestrune::Manifest m;
    m.started = started;
    m.program = kProgram;
    m.version = kestrune::version();
    m.solver = config.solver;
    m.options = {{"command", std::string("counterfactual")},
                 {"estimation", kestrune::absolutePath(dir)},
                 {"policies", kestrune::absolutePath(file)},
                 {"output", kestrune::absolutePath(output)},
                 {"threads", static_cast<long long>(options.threads)},
                 {"quiet", quiet}};
    // Keeps argv[0], which is the command's name here because dispatch moved the list on by one.
    m.arguments = std::vector<std::string>(argv, argv + argc);
    m.threads = options.threads;
#if defined(KESTRUNE_MPI)
    m.ranks = place.ranks.size;
#endif
    m.inputDir = kestrune::absolutePath(dir);
    // Digests tie the results to the exact estimation files they came from; the policy file lies
    // outside that directory and is added separately under its absolute path.
    m.inputs = kestrune::digestFiles(dir, {kestrune::kManifestFile, "estimates.csv", "estimates_cov.csv"});
    m.inputs.push_back({kestrune::absolutePath(file), kestrune::sha256File(file)});
    // m is filled in completely before this and outlives the call that reads it through the
    // pointer.
    options.manifest = &m;
    counterfactualCommand(record, policies, *runner, options);
    return 0;
}

// For "kestrune-estimate apply EST OUT", argc is 4 and applyMain receives 3 arguments beginning
// with "apply". Any other first word goes to the estimation, so a TOML file named exactly like a
// command would have to be written with a path, such as ./apply.
int dispatch(int argc, char** argv, const Place& place) {
    // With no arguments the command is empty and estimateMain answers that FILE is required.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "simulate-moments") return simulateMomentsMain(argc - 1, argv + 1, place);
    if (command == "apply") return applyMain(argc - 1, argv + 1, place);
    if (command == "counterfactual") return counterfactualMain(argc - 1, argv + 1, place);
    if (command == "data-moments") return dataMomentsMain(argc - 1, argv + 1, place);
    return estimateMain(argc, argv, place);
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::installTermination(kProgram, kestrune::kRuntimeExitReason);
    Place place;
#if defined(KESTRUNE_MPI)
    // Asks for the highest level, which sharing out starts needs. MPI may grant less, so the level
    // obtained is stored in place.
    kestrune::MpiSession mpi(&argc, &argv, MPI_THREAD_MULTIPLE);
    place.ranks = mpi.world();
    place.threadLevel = mpi.threadLevel();
    place.first = place.ranks.first();
#endif
    // The value that remains on another rank when dispatch throws there.
    int status = 2;
    if (place.first) {
        status = kestrune::runGuarded(kProgram, [&] { return dispatch(argc, argv, place); });
        // Takes the command's status and returns the one to exit with, so it has to follow the
        // last output of the command.
        status = kestrune::finishStandardOutput(kProgram, status);
    } else {
        // The first rank reports every error (all ranks read the same files).
        try {
            status = dispatch(argc, argv, place);
        } catch (...) {
        }
    }
    kestrune::markNormalExit();
    return status;
}
