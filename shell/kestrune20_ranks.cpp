#include "shell/kestrune20_ranks.h"

#include "shell/divided_run.h"
#include "shell/kestrune20_command_line.h"
#include "kestrune20/run.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

// The consumption points a cash point can afford: the candidates of its
// search, a guess of its work before any age is timed.
std::vector<double> affordableCandidates(const Model& model) {
    std::vector<double> w(kCashPoints);
    for (int i = 0; i < kCashPoints; ++i) {
        int n = 0;
        while (n < kConsumptionPoints && !(model.consumA[n] > model.xA[i])) ++n;
        w[i] = 1 + n;
    }
    return w;
}

// The fast kernels with the work divided: each rank solves its share of each
// period's cash points and simulates its share of the sample.
Kernels dividedKernels(const Kernels& base, kestrune::RunDivision& division, int threadsPerRank) {
    Kernels k = base;
    k.solvePeriod = [&division, solve = base.solvePeriod](Model& model, SolverWork& work, int g, int t, int, int) {
        if (!division.hasPrior()) division.setPrior(affordableCandidates(model));
        const kestrune::IndexRange share = division.gridShare();
        const double start = MPI_Wtime();
        solve(model, work, g, t, share.lo, share.hi);
        division.solved(MPI_Wtime() - start);
    };
    // One period's tables [s][h][z][i]: 80 blocks of the cash points. The
    // next period reads valueF, the simulation consumptionF.
    k.afterPeriod = [&division](Model& model, int g, int t) {
        const kestrune::StridedLayout layout{kIncomePoints * kHealthStates * kZetaNodes,
                                             static_cast<std::size_t>(kCashPoints), 1};
        division.afterAge(layout, {model.valueF.row(g, t, 0, 0, 0), model.consumptionF.row(g, t, 0, 0, 0)}, {});
    };
    k.simulate = [&division, threadsPerRank, simulate = base.simulate](const Model& model, SimulationInputs& sim,
                                                                      const double* rorshk, SimulatedPanels& out,
                                                                      int lo, int hi) {
        const kestrune::IndexRange share = division.sampleShare(lo, hi);
        simulate(model, sim, rorshk, out, share.lo, share.hi);
        kestrune::gatherPanels(division, out, kPanelFiles, sim.mstatsim.data.data(), model.par.numSim,
                               model.par.numSimPeriods, lo, hi, threadsPerRank);
    };
    return k;
}

}  // namespace

int runCommandLineAcrossRanks(int argc, char** argv, const kestrune::Ranks& ranks) {
    return kestrune::runAcrossRanks<Program>(
        argc, argv, ranks, kCashPoints, fastKernels(),
        [](const kestrune::RunOptions&, const Kernels& base, kestrune::RunDivision& division, RunSettings&,
           int threads) { return dividedKernels(base, division, threads); });
}

}  // namespace kestrune20
