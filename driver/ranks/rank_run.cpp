/*
 * Sets up a rank's output and thread counts, then runs the program's body so that a failure on one
 * rank ends in a status shared by the ranks. An exception becomes a status, is announced, and is
 * printed only by the rank the verdict names. Solvers that cannot be divided are refused when
 * there is more than one rank.
 */
#include "driver/ranks/rank_run.h"

#include <omp.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

#include "base/errors.h"
#include "formats/termination.h"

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
    // Until here each rank holds its own machine's count; the broadcast replaces it with the first
    // rank's, while onNode stays local for the thread split below.
    MPI_Bcast(&place.ranksOnFirstNode, 1, MPI_INT, 0, ranks.comm);
    // Bound by mpirun to fewer cores than the machine has: those are the
    // rank's own. Otherwise the machine's cores are shared by its ranks.
    const int usable = omp_get_num_procs();
    const int machine = static_cast<int>(std::thread::hardware_concurrency());
    // With 32 cores, a rank bound to 4 gets 4 threads and four unbound ranks get 32 / 4 = 8 each;
    // the floor of 1 covers more ranks than cores. A machine count of 0, meaning unknown, takes
    // the dividing branch.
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
        // Inside the try, so that a failure raised while waiting for the others reaches the
        // handlers below just as one from the body does.
        checkpoint(ranks, nullptr, Wait::sleeping);
        markNormalExit();
        return s;
    } catch (const PeerFailure& f) {
        // The failure carries its status already, so it is neither announced again nor printed
        // here.
        markNormalExit();
        return f.status;
    } catch (const RunExit& e) {
        status = e.status;
        exitText = e.what();
    } catch (const ResourceError& e) {
        status = kResourceStatus;
        error = e.what();
    } catch (const std::bad_alloc&) {
        status = kResourceStatus;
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
    markNormalExit();
    return v.status;
}

void requireDivisibleSolver(const Ranks& ranks, SolverKind solver) {
    if (ranks.size > 1 && solver != SolverKind::exact)
        throw InputError(std::string("--solver ") + solverName(solver) +
                         " is not divided across ranks: each state starts from its neighbour's answer on the grid, "
                         "so a division would change the results; run it on one rank, or many runs with "
                         "kestrune-batch");
}

}  // namespace kestrune
