// A program run divided across the ranks of mpirun: its command line read
// on every rank, the work divided, one exit status for all ranks.
#pragma once

#include <cstdio>
#include <optional>

#include "driver/ranks/division.h"
#include "shell/program_shell.h"

namespace kestrune {

// A program's command line on every rank of a divided run (traits P as in
// shell/program_shell.h, over a grid of gridPoints per age); returns the
// rank's exit status, the same on every rank. divide(options, base,
// division, settings, threadsPerRank) gives the kernels with the work
// divided and may set what the program's settings say of the rank.
template <class P, class Divide>
int runAcrossRanks(int argc, char** argv, const Ranks& ranks, int gridPoints, const typename P::Kernels& fast,
                   Divide divide) {
    const long long startMs = processMilliseconds();
    const RankPlace place = enterRanks(ranks, P::name);
    return guardedAcrossRanks(ranks, P::name, [&] {
        RunOptions options;
        if (!parseCommandLine<P>(argc, argv, options)) return 0;
        const typename P::Kernels base = kernelsFor<P>(options, fast);
        requireDivisibleSolver(ranks, base.solver);
        ProgressDisplay display(P::name, ranks.first() && options.progress, options.progressInPlace);
        // The first rank's record of the run (--manifest), with each rank's thread count.
        std::optional<Manifest> manifest;
        if (ranks.first() && options.manifest)
            manifest = startRunManifest(P::name, options, argc, argv, P::inputFileNames(), ranks.size);
        const typename P::Inputs inputs = P::loadInputs(options.iofilesPath);

        typename P::RunSettings settings = settingsFor<P>(options, display, startMs);
        const int threads = settleRankSettings(place, settings);
        if (manifest) {
            manifest->threads = threads;
            settings.record = manifestRecord(std::move(*manifest));
        }
        RunDivision division(place, gridPoints);
        const typename P::Kernels divided = divide(options, base, division, settings, threads);
        P::run(inputs, settings, divided);
        display.finish();
        if (options.progress) std::fputs(division.timesLine(P::name).c_str(), stderr);
        return 0;
    });
}

}  // namespace kestrune
