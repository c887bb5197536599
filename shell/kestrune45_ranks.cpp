#include "shell/kestrune45_ranks.h"

#include "shell/divided_run.h"
#include "shell/kestrune45_command_line.h"
#include "kestrune45/run.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

namespace {

// The fast kernels with the work divided: each rank solves its share of each
// age's asset points and simulates its share of the sample.
// rulesToFirst: the first rank writes the decision-rule text; the same on
// every rank, since every rank takes part in the gathers.
Kernels dividedKernels(const Kernels& base, kestrune::RunDivision& division, bool rulesToFirst, int threadsPerRank) {
    Kernels k = base;
    k.solveAge = [&division, solve = base.solveAge](Model& model, int g, int t, int, int, AgeScratch& scratch) {
        const kestrune::IndexRange share = division.gridShare();
        const double start = MPI_Wtime();
        solve(model, g, t, share.lo, share.hi, scratch);
        division.solved(MPI_Wtime() - start);
    };
    // One age's tables [s][h][iz][ia][ix]: 80 blocks of the asset points'
    // eight xi nodes. The next age reads valueF, the simulation savingsF;
    // the other three only go into the first rank's text files.
    k.afterAge = [&division, rulesToFirst](Model& model, int g, int t) {
        const kestrune::StridedLayout layout{kIncomePoints * kHealthStates * kZetaNodes,
                                             static_cast<std::size_t>(kAssetPoints) * kXiNodes, kXiNodes};
        const std::size_t at = RuleTable::offset({g, t, 0, 0, 0, 0, 0});
        std::vector<double*> firstOnly;
        if (rulesToFirst)
            firstOnly = {model.consumptionF.data() + at, model.medicalF.data() + at, model.outofpocketmedF.data() + at};
        division.afterAge(layout, {model.valueF.data() + at, model.savingsF.data() + at}, firstOnly);
    };
    k.simulate = [&division, threadsPerRank, simulate = base.simulate](const Model& model, SimulationInputs& in,
                                                                      SimulationPanels& out, int lo, int hi) {
        const kestrune::IndexRange share = division.sampleShare(lo, hi);
        simulate(model, in, out, share.lo, share.hi);
        kestrune::gatherPanels(division, out, kPanelFiles, in.marstatsimMat.empty() ? nullptr : in.marstatsimMat[0],
                               model.par.numSim, model.par.numSimPeriods, lo, hi, threadsPerRank);
    };
    return k;
}

}  // namespace

int runCommandLineAcrossRanks(int argc, char** argv, const kestrune::Ranks& ranks) {
    return kestrune::runAcrossRanks<Program>(
        argc, argv, ranks, kAssetPoints, fastKernels(),
        [&ranks](const kestrune::RunOptions& options, const Kernels& base, kestrune::RunDivision& division,
                 RunSettings& settings, int threads) {
            settings.rank = ranks.rank + 1;
            // The first rank needs every rule table for the rule text and for
            // the solver's own report.
            const bool rulesToFirst = options.ruleText || static_cast<bool>(base.reportSolve);
            return dividedKernels(base, division, rulesToFirst, threads);
        });
}

}  // namespace kestrune45
