// kestrune-batch: many runs of the two programs, in this process or across
// the ranks of one mpirun (a rank that finishes a run takes the next), with
// each run's status in a table on standard output and, on request, a CSV.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_manifest.h"
#include "batch/run_program.h"
#include "batch/runs_file.h"
#include "batch/schedule.h"
#include "batch/status.h"
#include "batch/sweep.h"
#include "base/errors.h"
#include "driver/manifest.h"
#include "driver/run_frame.h"
#include "formats/termination.h"
#include "shell/tool_main.h"
#include "shell/tool_options.h"
#if defined(KESTRUNE_MPI)
#include "driver/ranks/ranks.h"
#endif

namespace {

// Reads a list of runs, appends the points of an optional sweep, carries them out in this process
// or across MPI ranks, and reports the outcome of each. The position in the combined list ties
// everything together: specs, the scheduled runs and the status rows share one index, and the
// positions from runCount on are sweep points. Options, runs and output paths are checked before
// the first run starts, and a failure there ends the program with status 2. Under MPI the ranks go
// through the same steps, because they must meet at the same broadcasts, while the first rank
// alone prints and writes the reports.
constexpr const char* kProgram = "kestrune-batch";

// Filled by parseBatchOptions. The defaults stand for options not given: an empty statusFile means
// no CSV, and threads = 0 leaves the thread count of a run to OpenMP.
struct BatchOptions {
    std::string runsFile;
    std::string statusFile;
    int threads = 0;
    bool progress = false;
};

// Returns false when the batch should not go on (--help, --version).
bool parseBatchOptions(int argc, char** argv, BatchOptions& o, bool print) {
    CLI::App app{"kestrune-batch: runs many runs of kestrune45 and kestrune20, across the ranks of mpirun when "
                 "started by it",
                 kProgram};
    app.add_option("RUNS", o.runsFile,
                   "TOML file of [[run]] tables (program, iofiles, output, options) and/or a [sweep] table")
        ->required();
    app.add_option("--status", o.statusFile, "Also write each run's status to this CSV file");
    app.add_option("--threads", o.threads, "Threads of each run (0: OpenMP's default, OMP_NUM_THREADS)")
        ->check(CLI::Range(0, 4096))
        ->capture_default_str();
    app.add_flag("--progress", o.progress,
                 "Progress on standard error: one line updated in place on a terminal, a line a finished run "
                 "otherwise [off]");
    if (!kestrune::parseToolOptions(app, argc, argv, print)) return false;
    return true;
}

// Pairs specs and runs by position, so runs must hold an entry for each spec, in the same order.
// Run and rank numbers are shown from 1: the spec at index 0, run by rank 0, becomes run 1 on rank
// 1.
std::vector<kestrune::RunStatus> statuses(const std::vector<kestrune::BatchRun>& specs,
                                          const std::vector<kestrune::ScheduledRun>& runs) {
    std::vector<kestrune::RunStatus> rows;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const kestrune::RunOutcome& o = runs[i].outcome;
        rows.push_back({static_cast<int>(i) + 1, specs[i].program, specs[i].iofiles,
                        kestrune::solverOfOptions(specs[i].options), runs[i].rank + 1, o.exit, o.seconds, o.message});
    }
    return rows;
}

// Prints the table, writes the CSV and the batch's manifest; returns the
// batch's exit status.
int report(const BatchOptions& options, kestrune::BatchRecord& record, const std::vector<kestrune::BatchRun>& specs,
           const std::vector<kestrune::RunStatus>& rows) {
    std::fputs(kestrune::statusTable(rows).c_str(), stdout);
    std::fflush(stdout);
    if (!options.statusFile.empty()) kestrune::writeStatusFile(options.statusFile, rows);
    kestrune::checkStandardOutput();  // a table nobody can read fails the batch (status 2)
    // Any failed run gives the batch status 1, whatever its own code was: exits of 0, 3 and 2 give
    // 1, not 3.
    int status = 0;
    for (const kestrune::RunStatus& r : rows)
        if (r.exit != 0) status = 1;
    // Comes last because it records the status just computed. An exception from the CSV or from
    // the check of standard output leaves the function before the manifest is written.
    kestrune::writeManifest(kestrune::batchManifestPath(options.runsFile),
                            kestrune::batchManifest(record, specs, rows, status));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::installTermination(kProgram, kestrune::kRuntimeExitReason);
#if defined(KESTRUNE_MPI)
    // SERIALIZED lets several threads call MPI, one at a time. MPI may grant less, so the level
    // obtained is tested again where the runs are scheduled.
    kestrune::MpiSession mpi(&argc, &argv, MPI_THREAD_SERIALIZED);
    const kestrune::Ranks ranks = mpi.world();
    const bool first = ranks.first();
#else
    const bool first = true;
#endif
    // Every rank reads the options and the runs file, so that all fail alike
    // on a bad one; the first rank alone reports.
    BatchOptions options;
    std::vector<kestrune::BatchRun> specs;  // the [[run]] tables, then the sweep's points
    std::size_t runCount = 0;              // of them the [[run]] tables
    std::optional<kestrune::SweepSpec> sweep;
    kestrune::inputs::InputSet sweepBase;
    std::vector<kestrune::SweepPoint> points;
    kestrune::BatchRecord record;
    record.started = kestrune::utcTimestamp();
    for (int i = 1; i < argc; ++i) record.arguments.push_back(argv[i]);
    int status = 0;
    try {
        // The last argument lets only the first rank print the help or version text. The other
        // ranks also get false and leave with 0.
        if (!parseBatchOptions(argc, argv, options, first)) {
            // Each return from main is preceded by this call; an early return added later should
            // keep to that.
            kestrune::markNormalExit();
            return first ? kestrune::finishStandardOutput(kProgram, 0) : 0;
        }
        kestrune::BatchFile batch = kestrune::readBatchFile(options.runsFile);
        specs = std::move(batch.runs);
        // Taken before the sweep's points are appended, as it marks the boundary between the two
        // kinds. With 2 [[run]] tables and 3 points, specs holds 5 entries and index 4 is points[4
        // - 2], the last point.
        runCount = specs.size();
        sweep = std::move(batch.sweep);
        if (sweep) {
            try {
                sweepBase = kestrune::sweepBaseInputs(*sweep);
            } catch (const std::exception& e) {
                // Rethrown with the runs file's name in front, so that the message tells the user
                // which file to correct.
                throw kestrune::InputError(options.runsFile + ": " + e.what());
            }
            points = kestrune::sweepPoints(*sweep);
            // Appended in the order of points, which the later lookups by k - runCount depend on.
            for (const kestrune::SweepPoint& p : points) specs.push_back(kestrune::pointRun(*sweep, p));
        }
        // Has to follow the appending of the points, since the status path is checked against the
        // full list of specs.
        if (!options.statusFile.empty()) kestrune::checkStatusFile(options.statusFile, options.runsFile, specs);
        kestrune::checkBatchManifest(options.runsFile);
        if (sweep) kestrune::prepareSweepOutput(*sweep);
        // Every run's options through its program's parser before the first run starts.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            try {
                kestrune::checkRunOptions(specs[i], static_cast<int>(i) + 1);
            } catch (const kestrune::InputError& e) {
                throw kestrune::InputError(options.runsFile + ": " + e.what());
            }
        }
    } catch (const std::exception& e) {
        // The ranks read the same files and so meet the same error; one message is enough, but
        // each rank returns 2.
        if (first) std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        kestrune::markNormalExit();
        return 2;
    }
    // The sweep's output, held by the process that writes its tables until
    // they are in place; every rank stops when it is in use by another run.
    std::unique_ptr<kestrune::DirectoryClaim> sweepClaim;
    if (sweep) {
        // Only the first rank tries to take the claim. The value set here on the other ranks is
        // replaced by the broadcast.
        int claimed = 1;
        if (first) {
            try {
                sweepClaim = kestrune::claimSweepOutput(*sweep);
            } catch (const std::exception& e) {
                // The failure is turned into claimed = 0 instead of leaving main here, because the
                // other ranks are about to wait in the broadcast for this rank's answer.
                std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
                claimed = 0;
            }
        }
#if defined(KESTRUNE_MPI)
        MPI_Bcast(&claimed, 1, MPI_INT, 0, ranks.comm);
#endif
        if (!claimed) {
            kestrune::markNormalExit();
            return 2;
        }
    }

    record.runsFile = options.runsFile;
    record.statusFile = options.statusFile;
    record.threads = options.threads;
#if defined(KESTRUNE_MPI)
    record.ranks = ranks.size;
    const int rank = ranks.rank + 1;
#else
    const int rank = 1;
#endif
    // Carries out entry i of specs, as a plain run below runCount and as a sweep point from there
    // on. The extra manifest members name the batch file, the run's number from 1 and the rank
    // that took it.
    auto runOne = [&](int i) {
        auto recordExtra = [&, i](kestrune::JsonWriter& w) {
            w.member("batch_runs_file", kestrune::absolutePath(options.runsFile));
            w.member("batch_run", i + 1);
            w.member("batch_rank", rank);
        };
        const std::size_t k = static_cast<std::size_t>(i);
        if (k < runCount) return kestrune::runProgram(specs[k], options.threads, recordExtra);
        const kestrune::SweepPoint& point = points[k - runCount];
        return kestrune::runPoint(*sweep, sweepBase, point, options.threads, [&, i](kestrune::JsonWriter& w) {
            recordExtra(w);
            w.key("sweep_point").beginObject().member("run", point.number);
            // Values and parameters are matched by position, so a point must hold its values in
            // the order of the sweep's parameters.
            for (std::size_t p = 0; p < point.values.size(); ++p) w.member(sweep->parameters[p].name, point.values[p]);
            w.endObject();
        });
    };
    kestrune::ProgressDisplay display(kProgram, first && options.progress, isatty(STDERR_FILENO) == 1);
    const kestrune::ProgressFn progress = display.progressFn();
    // Counts completions, not positions: if the fourth of 5 runs ends first, its line says 1 of 5.
    long long finished = 0;
    auto runFinished = [&](int i, const kestrune::ScheduledRun& run) {
        if (!progress) return;
        const std::size_t k = static_cast<std::size_t>(i);
        const std::string what =
            k < runCount ? "run " + std::to_string(i + 1) : "sweep point " + std::to_string(points[k - runCount].number);
        const std::string detail = what + ": exit " + std::to_string(run.outcome.exit);
        // Building this line raises finished, so it has to come before the progress call below,
        // which passes the new count.
        const std::string line = std::string(kProgram) + ": " + what + " finished (" + std::to_string(++finished) +
                                 " of " + std::to_string(specs.size()) + "): exit " +
                                 std::to_string(run.outcome.exit) + ", " + kestrune::csvSeconds(run.outcome.seconds) +
                                 " s\n";
        progress({"running", finished, static_cast<long long>(specs.size()), line, "run", detail});
    };
#if defined(KESTRUNE_MPI)
    // The flag tells the scheduler whether MPI granted at least the serialized level that was
    // asked for.
    const std::vector<kestrune::ScheduledRun> runs =
        kestrune::runAcrossRanks(ranks, static_cast<int>(specs.size()), mpi.threadLevel() >= MPI_THREAD_SERIALIZED,
                                 runOne, runFinished);
#else
    const std::vector<kestrune::ScheduledRun> runs =
        kestrune::runInOrder(static_cast<int>(specs.size()), runOne, runFinished);
#endif
    display.finish();
    // Reporting is left to the first rank. The others keep status 0 until the broadcast below
    // gives them the result.
    if (first)
        status = kestrune::runGuarded(kProgram, [&] {
            int batchStatus = report(options, record, specs, statuses(specs, runs));
            if (sweep) {
                const kestrune::SweepRecord sweepRecord{options.runsFile, record.arguments, options.threads,
                                                        record.ranks, record.started};
                // Cut at runCount so that pointRuns[j] belongs to points[j].
                const std::vector<kestrune::ScheduledRun> pointRuns(runs.begin() + static_cast<long>(runCount),
                                                                     runs.end());
                // A positive result raises a batch status of 0 to 1 and leaves a 1 as it is.
                if (kestrune::writeSweepResults(*sweep, sweepBase, points, pointRuns, sweepRecord) > 0)
                    batchStatus = std::max(batchStatus, 1);
            }
            return batchStatus;
        });
#if defined(KESTRUNE_MPI)
    // Every rank ends with the batch's status, so that mpirun gives it too.
    MPI_Bcast(&status, 1, MPI_INT, 0, ranks.comm);
#endif
    kestrune::markNormalExit();
    return status;
}
