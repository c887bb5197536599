// kestrune45 built for mpirun (KESTRUNE_MPI): one run divided across the
// ranks; alone, or on one rank, it runs as the program built without MPI.
#include "formats/termination.h"
#include "shell/kestrune45_ranks.h"

int main(int argc, char** argv) {
    kestrune::installTermination("kestrune45", kestrune::kRuntimeExitReason);
    kestrune::MpiSession mpi(&argc, &argv, MPI_THREAD_FUNNELED);
    return kestrune45::runCommandLineAcrossRanks(argc, argv, mpi.world());
}
