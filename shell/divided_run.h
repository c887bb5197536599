// A program run divided across the ranks of mpirun: its command line read
// on every rank, the work divided, one exit status for all ranks.
#pragma once

#include <cstdio>
#include <optional>

#include "driver/ranks/division.h"
#include "shell/program_shell.h"

namespace kestrune {

// A program's command line on every rank of a divided run, over a grid of
// gridPoints per age: the options, the inputs (load), the run with the
// work divided (runModel(inputs, settings, division), the program's run());
// returns the rank's exit status, the same on every rank.
template <class Load, class RunModel>
int runAcrossRanks(const ProgramInfo& program, int argc, char** argv, const Ranks& ranks, int gridPoints, Load load,
                   RunModel runModel) {
    const long long startMs = processMilliseconds();
    const RankPlace place = enterRanks(ranks, program.name);
    try {
        RunOptions options;
        if (!parseCommandLine(program, argc, argv, options)) return finishAcrossRanks(ranks, 0);
        requireDivisibleSolver(ranks, options.solver);
        ProgressDisplay display(program.name, ranks.first() && options.progress, options.progressInPlace);
        // The first rank's record of the run (--manifest), with each rank's thread count.
        std::optional<Manifest> manifest;
        if (ranks.first() && options.manifest)
            manifest = startRunManifest(program.name, options, argc, argv, program.inputFiles, ranks.size);
        const auto inputs = load(options.iofilesPath);

        RunSettings settings = settingsFor(options, display, startMs);
        const int threads = settleRankSettings(place, settings);
        if (manifest) {
            manifest->threads = threads;
            settings.record = manifestRecord(std::move(*manifest));
        }
        // The first rank needs every rule table for the rule text and for
        // the solver's own report.
        RunDivision division(place, gridPoints, threads,
                             options.ruleText || options.solver != SolverKind::exact);
        runModel(inputs, settings, division);
        display.finish();
        if (options.progress) std::fputs(division.timesLine(program.name).c_str(), stderr);
        return finishAcrossRanks(ranks, 0);
    } catch (...) {
        return failAcrossRanks(ranks, program.name, std::current_exception());
    }
}

}  // namespace kestrune
