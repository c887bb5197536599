/*
 * Lets the ranks of a communicator agree on success or failure before they go on. A rank that is
 * going well enters through checkpoint with status 0, a failed one through announceFailure with a
 * nonzero status, and both meet in the same gather in agree. Every rank then reads the same
 * gathered array, so all reach the same verdict without a further message.
 */
#include "driver/ranks/ranks.h"

#include <algorithm>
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

// Every rank's status and value, gathered in one call: the lowest failing
// rank, the largest status and the values follow. Always the non-blocking
// form, so that a failing rank's call matches the others' whichever way each
// waits.
FailureVerdict agree(const Ranks& ranks, int status, double value, Wait wait, std::vector<double>* values) {
    const double in[2] = {static_cast<double>(status), value};
    std::vector<double> all(2 * static_cast<std::size_t>(ranks.size));
    MPI_Request request;
    MPI_Iallgather(in, 2, MPI_DOUBLE, all.data(), 2, MPI_DOUBLE, ranks.comm, &request);
    if (wait == Wait::busy) {
        MPI_Wait(&request, MPI_STATUS_IGNORE);
    } else {
        // MPI_Test also moves the operation on, so it must be called until done is set; until then
        // in and all belong to MPI and must stay alive and unchanged.
        for (int done = 0;;) {
            MPI_Test(&request, &done, MPI_STATUS_IGNORE);
            if (done) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    // A firstRank equal to size means that no rank failed. Counting down leaves the lowest failing
    // rank: statuses 0, 3, 2 give firstRank 1 and status 3.
    FailureVerdict v{ranks.size, 0};
    for (int p = ranks.size - 1; p >= 0; --p) {
        const int st = static_cast<int>(all[2 * p]);
        if (st != 0) {
            v.firstRank = p;
            v.status = std::max(v.status, st);
        }
    }
    if (values) {
        values->resize(static_cast<std::size_t>(ranks.size));
        for (int p = 0; p < ranks.size; ++p) (*values)[p] = all[2 * p + 1];
    }
    return v;
}

}  // namespace

std::vector<double> checkpoint(const Ranks& ranks, double value, CollectiveTimes* times, Wait wait) {
    const double start = MPI_Wtime();
    std::vector<double> values;
    const FailureVerdict v = agree(ranks, 0, value, wait, &values);
    // Added before the throw, so the wait counts even when a peer failed.
    if (times) times->waiting += MPI_Wtime() - start;
    if (v.firstRank < ranks.size) throw PeerFailure{v.status, v.firstRank};
    return values;
}

void checkpoint(const Ranks& ranks, CollectiveTimes* times, Wait wait) { checkpoint(ranks, 0.0, times, wait); }

FailureVerdict announceFailure(const Ranks& ranks, int status) {
    // A status of 0 would read as success on the other ranks, so it is sent as 1.
    return agree(ranks, status == 0 ? 1 : status, 0.0, Wait::busy, nullptr);
}

}  // namespace kestrune
