// kestrune-batch: many runs of the two programs, in this process or across
// the ranks of one mpirun (a rank that finishes a run takes the next), with
// each run's status in a table on standard output and, on request, a CSV.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/run_program.h"
#include "batch/runs_file.h"
#include "batch/schedule.h"
#include "batch/status.h"
#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"
#include "common/tool_main.h"
#include "common/tool_options.h"
#if defined(KESTRUNE_MPI)
#include "distributed/ranks.h"
#endif

namespace {

constexpr const char* kProgram = "kestrune-batch";

struct BatchOptions {
    std::string runsFile;
    std::string statusFile;
    int threads = 0;
};

// Returns false when the batch should not go on (--help, --version).
bool parseBatchOptions(int argc, char** argv, BatchOptions& o, bool print) {
    CLI::App app{"kestrune-batch: runs many runs of kestrune45 and kestrune20, across the ranks of mpirun when "
                 "started by it",
                 kProgram};
    bool version = false;
    app.add_option("RUNS", o.runsFile, "TOML file of [[run]] tables (program, iofiles, output, options)")
        ->required();
    app.add_option("--status", o.statusFile, "Also write each run's status to this CSV file");
    app.add_option("--threads", o.threads, "Threads of each run (0: OpenMP's default, OMP_NUM_THREADS)")
        ->check(CLI::Range(0, 4096))
        ->capture_default_str();
    app.add_flag("--version", version, "Print the version and exit");
    if (!kestrune::parseToolOptions(app, argc, argv, print)) return false;
    if (version) {
        if (print) std::printf("%s %s\n", kProgram, KESTRUNE_VERSION);
        return false;
    }
    return true;
}

// Pairs spec i with outcome i, so `runs` must hold an entry for each spec, in the same order; only
// the first rank has such a list. Indices and ranks count from 0 inside and from 1 in the rows:
// index 2 run on rank 0 becomes run 3, rank 1.
std::vector<kestrune::RunStatus> statuses(const std::vector<kestrune::RunSpec>& specs,
                                          const std::vector<kestrune::ScheduledRun>& runs) {
    std::vector<kestrune::RunStatus> rows;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const kestrune::RunOutcome& o = runs[i].outcome;
        rows.push_back({static_cast<int>(i) + 1, specs[i].program, specs[i].iofiles, runs[i].rank + 1, o.exit,
                        o.seconds, o.message});
    }
    return rows;
}

// Prints the table and writes the CSV; returns the batch's exit status.
int report(const BatchOptions& options, const std::vector<kestrune::RunStatus>& rows) {
    std::fputs(kestrune::statusTable(rows).c_str(), stdout);
    std::fflush(stdout);
    if (!options.statusFile.empty()) kestrune::writeStatusFile(options.statusFile, rows);
    kestrune::checkStandardOutput();  // a table nobody can read fails the batch (status 2)
    for (const kestrune::RunStatus& r : rows)
        if (r.exit != 0) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::installTermination(kProgram, kestrune::kRuntimeExitReason);
#if defined(KESTRUNE_MPI)
    kestrune::MpiSession mpi(&argc, &argv, MPI_THREAD_SERIALIZED);
    const kestrune::Ranks ranks = mpi.world();
    const bool first = ranks.first();
#else
    const bool first = true;
#endif
    // Every rank reads the options and the runs file, so that all fail alike
    // on a bad one; the first rank alone reports.
    BatchOptions options;
    std::vector<kestrune::RunSpec> specs;
    int status = 0;
    try {
        if (!parseBatchOptions(argc, argv, options, first)) {
            kestrune::markNormalExit();
            return first ? kestrune::finishStandardOutput(kProgram, 0) : 0;
        }
        specs = kestrune::readRunsFile(options.runsFile);
        if (!options.statusFile.empty()) kestrune::checkStatusFile(options.statusFile, options.runsFile, specs);
    } catch (const std::exception& e) {
        if (first) std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        kestrune::markNormalExit();
        return 2;
    }

    auto runOne = [&](int i) { return kestrune::runProgram(specs[i], options.threads); };
#if defined(KESTRUNE_MPI)
    const std::vector<kestrune::ScheduledRun> runs = kestrune::runAcrossRanks(
        ranks, static_cast<int>(specs.size()), mpi.threadLevel() >= MPI_THREAD_SERIALIZED, runOne);
#else
    const std::vector<kestrune::ScheduledRun> runs = kestrune::runInOrder(static_cast<int>(specs.size()), runOne);
#endif
    if (first) status = kestrune::runGuarded(kProgram, [&] { return report(options, statuses(specs, runs)); });
#if defined(KESTRUNE_MPI)
    // Every rank ends with the batch's status, so that mpirun gives it too.
    MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
#endif
    kestrune::markNormalExit();
    return status;
}
