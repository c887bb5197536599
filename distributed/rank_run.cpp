#include "distributed/rank_run.h"

#include <omp.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

#include "common/errors.h"

namespace kestrune {

RankPlace enterRanks(const Ranks& ranks, const char* program) {
    if (!ranks.first()) {
        std::fflush(stdout);
        if (!std::freopen("/dev/null", "w", stdout)) std::fclose(stdout);
    }
    RankPlace place;
    place.ranks = ranks;
    MPI_Comm node;
    MPI_Comm_split_type(ranks.comm, MPI_COMM_TYPE_SHARED, ranks.rank, MPI_INFO_NULL, &node);
    int onNode = 1;
    MPI_Comm_size(node, &onNode);
    MPI_Comm_free(&node);
    place.ranksOnFirstNode = onNode;
    // Replaces the local count with the first rank's, while onNode keeps this machine's own count
    // for the thread default below.
    MPI_Bcast(&place.ranksOnFirstNode, 1, MPI_INT, 0, ranks.comm);
    // Bound by mpirun to fewer cores than the machine has: those are the
    // rank's own. Otherwise the machine's cores are shared by its ranks.
    const int usable = omp_get_num_procs();
    const int machine = static_cast<int>(std::thread::hardware_concurrency());
    // With 16 cores and 4 ranks on the machine, an unbound rank gets 16 / 4 = 4 threads; one bound
    // to 6 of the 16 keeps 6. The floor of 1 covers more ranks than cores.
    place.defaultThreads = usable < machine ? usable : std::max(1, usable / onNode);
    // OpenMPI binds each of one or two ranks to a single core unless told
    // otherwise: say so, since each rank then runs one thread.
    if (ranks.first() && usable == 1 && machine > onNode)
        std::fprintf(stderr,
                     "%s: this rank may use only one core of %d (mpirun bound it to one); with --bind-to none or "
                     "--map-by slot:PE=N each rank runs threads on several cores\n",
                     program, machine);
    return place;
}

int guardedAcrossRanks(const Ranks& ranks, const char* program, const std::function<int()>& body) {
    int status = 2;
    std::string error, exitText;
    try {
        const int s = body();
        checkpoint(ranks, nullptr, Wait::sleeping);
        return s;
    } catch (const PeerFailure& f) {
        return f.status;
    } catch (const RunExit& e) {
        status = e.status;
        exitText = e.what();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    const FailureVerdict v = announceFailure(ranks, status);
    if (v.firstRank == ranks.rank) {
        if (!error.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        } else {
            std::fputs(exitText.c_str(), stdout);
        }
    }
    std::fflush(stdout);
    return v.status;
}

}  // namespace kestrune
