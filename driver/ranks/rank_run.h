// The frame of one program run divided across the ranks of mpirun: standard
// output from the first rank only, one error report and one exit status for
// all ranks, each rank's own thread count, and each rank's timings.
#pragma once

#include <exception>
#include <string>

#include "driver/run_frame.h"
#include "driver/ranks/ranks.h"

namespace kestrune {

// What a rank of a divided run knows about where it runs.
struct RankPlace {
    Ranks ranks;
    int ranksOnFirstNode = 1;  // ranks on the machine of the first rank (its own count there)
    // Threads of this rank when neither --threads nor OMP_NUM_THREADS says:
    // the cores it may use, shared with the other ranks of its machine unless
    // mpirun bound it to cores of its own.
    int defaultThreads = 1;
};

// Sends standard output of every rank but the first to /dev/null (the first
// prints what a one-process run prints) and finds the rank's place; warns
// on standard error when mpirun bound the first rank to a single core.
RankPlace enterRanks(const Ranks& ranks, const char* program);

// The status a rank exits with after its run: every rank ends with a
// checkpoint, waited for without taking a core (the first rank may be
// writing files with the others' threads). Throws PeerFailure when another
// rank failed.
int finishAcrossRanks(const Ranks& ranks, int status);

// The status a rank exits with after its run threw `error` (from a catch
// block): when a rank fails, every rank stops at its next checkpoint; the
// lowest failing rank reports the failure as the programs do (failureOf,
// reportFailure: "<program>: <message>" on standard error, or the text of a
// RunExit on standard output) and all exit with the largest failing status.
// A PeerFailure, another rank's failure, ends this rank silently with its
// status.
int failAcrossRanks(const Ranks& ranks, const char* program, const std::exception_ptr& error);

// Throws InputError on more than one rank for a solver whose states start
// from their neighbours' answers along the grid (the continuous solvers):
// dividing the grid would change its results.
void requireDivisibleSolver(const Ranks& ranks, SolverKind solver);

}  // namespace kestrune
