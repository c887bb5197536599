// The MPI ranks of one mpirun: the session that starts and ends MPI, and the
// agreement by which all ranks learn that one of them failed, so that none is
// left waiting in a collective.
#pragma once

#include <mpi.h>

#include <vector>

namespace kestrune {

// The ranks of a communicator, as a run or a batch sees them.
struct Ranks {
    MPI_Comm comm = MPI_COMM_WORLD;
    int rank = 0;  // from 0; messages show rank + 1
    int size = 1;
    bool first() const { return rank == 0; }
};

// MPI for the life of main. Asks for at least `wanted` thread support
// (MPI_THREAD_FUNNELED, ...) and records what the library gives.
class MpiSession {
public:
    MpiSession(int* argc, char*** argv, int wanted);
    ~MpiSession();
    MpiSession(const MpiSession&) = delete;
    MpiSession& operator=(const MpiSession&) = delete;

    Ranks world() const;
    int threadLevel() const { return provided_; }

private:
    int provided_ = MPI_THREAD_SINGLE;
};

// Wall time each rank spends in the collectives of a run: waiting for the
// others at a checkpoint (the work's imbalance) and moving the tables.
struct CollectiveTimes {
    double waiting = 0, moving = 0;
};

// Thrown on a rank that was going on when another rank failed: it stops
// silently with the failing rank's status (that rank reports the error).
struct PeerFailure {
    int status;
    int rank;  // the lowest failing rank, from 0
};

// How a rank waits for the others: on a core, for the short waits between
// ages, or sleeping, when it may wait long while others work.
enum class Wait { busy, sleeping };

// Collective over all ranks, called at the same points of the run by every
// rank before tables are exchanged. Returns when no rank failed; throws
// PeerFailure when one did (see announceFailure).
void checkpoint(const Ranks& ranks, CollectiveTimes* times = nullptr, Wait wait = Wait::busy);

// The same, also handing every rank each rank's `value` (say, how long its
// share took), in rank order.
std::vector<double> checkpoint(const Ranks& ranks, double value, CollectiveTimes* times, Wait wait = Wait::busy);

// What the ranks agreed after a failure.
struct FailureVerdict {
    int firstRank;  // the lowest failing rank: it alone reports the error
    int status;     // the largest failing status: every rank exits with it
};

// Called once by a rank that failed, from its error handler: joins the
// checkpoint the other ranks are waiting in (or will reach), so that they
// stop too. Every rank's run ends with a checkpoint, so one is always there
// to join.
FailureVerdict announceFailure(const Ranks& ranks, int status);

}  // namespace kestrune
