// The frame of one program run divided across the ranks of mpirun: standard
// output from the first rank only, one error report and one exit status for
// all ranks, each rank's own thread count, and each rank's timings.
#pragma once

#include <functional>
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

// Runs body on every rank; returns the status this rank exits with. Every
// rank ends with a checkpoint, waited for without taking a core (the first
// rank may be writing files with the others' threads). When a rank fails,
// every rank stops at its next checkpoint; the lowest failing rank reports
// ("<program>: <message>" on standard error, or the text of a RunExit on
// standard output) and all exit with the largest failing status.
int guardedAcrossRanks(const Ranks& ranks, const char* program, const std::function<int()>& body);

// Throws InputError on more than one rank for a solver whose states start
// from their neighbours' answers along the grid (the continuous solvers):
// dividing the grid would change its results.
void requireDivisibleSolver(const Ranks& ranks, SolverKind solver);

}  // namespace kestrune
