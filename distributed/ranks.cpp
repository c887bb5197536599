#include "distributed/ranks.h"

#include <chrono>
#include <thread>

namespace kestrune {

MpiSession::MpiSession(int* argc, char*** argv, int wanted) { MPI_Init_thread(argc, argv, wanted, &provided_); }

MpiSession::~MpiSession() { MPI_Finalize(); }

Ranks MpiSession::world() const {
    Ranks r;
    r.comm = MPI_COMM_WORLD;
    MPI_Comm_rank(r.comm, &r.rank);
    MPI_Comm_size(r.comm, &r.size);
    return r;
}

namespace {

// Lowest failing rank (size when none) and largest status, in one reduction.
// Always the non-blocking form, so that a failing rank's call matches the
// others' whichever way each waits.
FailureVerdict agree(const Ranks& ranks, int status, Wait wait) {
    int in[2] = {status != 0 ? ranks.rank : ranks.size, -status};
    int out[2] = {0, 0};
    MPI_Request request;
    MPI_Iallreduce(in, out, 2, MPI_INT, MPI_MIN, ranks.comm, &request);
    if (wait == Wait::busy) {
        MPI_Wait(&request, MPI_STATUS_IGNORE);
    } else {
        for (int done = 0;;) {
            MPI_Test(&request, &done, MPI_STATUS_IGNORE);
            if (done) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    return {out[0], -out[1]};
}

}  // namespace

void checkpoint(const Ranks& ranks, CollectiveTimes* times, Wait wait) {
    const double start = MPI_Wtime();
    const FailureVerdict v = agree(ranks, 0, wait);
    if (times) times->waiting += MPI_Wtime() - start;
    if (v.firstRank < ranks.size) throw PeerFailure{v.status, v.firstRank};
}

FailureVerdict announceFailure(const Ranks& ranks, int status) { return agree(ranks, status == 0 ? 1 : status, Wait::busy); }

}  // namespace kestrune
