// Handing the runs of a batch to the ranks of one mpirun: the first rank
// hands out run indices one at a time, in the file's order, and every rank
// that finishes a run takes the next one (the first rank too, when MPI lets
// a second thread of it do the handing out).
#pragma once

#include <functional>
#include <string>
#include <vector>

#if defined(KESTRUNE_MPI)
#include "driver/ranks/ranks.h"
#endif

namespace kestrune {

// What one run gave.
struct RunOutcome {
    int exit = 0;
    double seconds = 0;
    std::string message;
};

struct ScheduledRun {
    RunOutcome outcome;
    int rank = 0;  // from 0, the rank that ran it
};

// Runs index 0 .. count - 1; runOne must not throw.
using RunOne = std::function<RunOutcome(int index)>;
// Told of each finished run (on the first rank, one at a time); may be empty.
using RunFinished = std::function<void(int index, const ScheduledRun& run)>;

// All runs in order in this process.
std::vector<ScheduledRun> runInOrder(int count, const RunOne& runOne, const RunFinished& finished = {});

#if defined(KESTRUNE_MPI)
// All runs across the ranks; collective. The first rank returns every run's
// outcome in index order, the others an empty list. firstRankRuns: whether
// the first rank also runs (it needs MPI_THREAD_SERIALIZED for its second
// thread); with one rank it always does.
std::vector<ScheduledRun> runAcrossRanks(const Ranks& ranks, int count, bool firstRankRuns, const RunOne& runOne,
                                         const RunFinished& finished = {});
#endif

}  // namespace kestrune
