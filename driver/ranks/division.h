// How one run is divided across the ranks: each age's grid points in shares
// that follow the measured work, the age's tables copied to every rank
// before the age below is solved, and the sample's individuals in contiguous
// ranges whose simulated panels are gathered on the first rank.
#pragma once

#include <omp.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ranks/balance.h"
#include "driver/ranks/exchange.h"
#include "formats/panel.h"
#include "driver/run_frame.h"
#include "driver/ranks/rank_run.h"

namespace kestrune {

class RunDivision {
public:
    RunDivision(const RankPlace& place, int gridPoints);

    // A guess of each grid point's relative work for the first age (before
    // the first solve); later ages follow the measured times.
    void setPrior(std::vector<double> prior);
    bool hasPrior() const { return primed_; }

    // This rank's grid share for the next age.
    IndexRange gridShare() const { return grid_.shares()[place_.ranks.rank]; }

    // Records how long this rank took for its share of the age just solved.
    void solved(double seconds);

    // After each age, on every rank: a checkpoint; every rank's share of
    // `everyRank` (the tables the next age and the simulation read) copied
    // to all ranks and of `firstRank` (tables only the first rank writes) to
    // the first; the next age's shares cut from every rank's time.
    void afterAge(const StridedLayout& layout, const std::vector<double*>& everyRank,
                  const std::vector<double*>& firstRank);

    // This rank's contiguous share of individuals [lo, hi).
    IndexRange sampleShare(int lo, int hi) const;

    // After the simulation: a checkpoint, then every rank's columns
    // [share of lo, hi) of the panels gathered on the first rank. Then the
    // first rank, which writes every file while the others wait asleep,
    // takes the threads of the ranks on its machine.
    void afterSimulation(const StridedLayout& layout, const std::vector<double*>& panels, int lo, int hi,
                         int threadsPerRank);

    // This rank's seconds solving, waiting for the others and exchanging
    // tables, and its individuals, as one line for standard error.
    std::string timesLine(const char* program) const;

private:
    RankPlace place_;
    BalancedShares grid_;
    bool primed_ = false;
    double last_ = 0, solving_ = 0;
    CollectiveTimes times_;
    IndexRange sample_;
};

// After a share [lo, hi) of the sample is simulated, on every rank: each
// panel of the program's panel table (in `out`) and the statuses (changed in
// place; null when the sample is empty) gathered on the first rank.
template <class Panels, std::size_t N>
void gatherPanels(RunDivision& division, Panels& out, const PanelTable<Panels, N>& files, double* statuses, int numSim,
                  int numSimPeriods, int lo, int hi, int threadsPerRank) {
    std::vector<double*> panels;
    for (const PanelFile<Panels>& f : files) panels.push_back((out.*f.panel).data());
    panels.push_back(statuses);
    const StridedLayout layout{numSimPeriods + 1, static_cast<std::size_t>(numSim), 1};
    division.afterSimulation(layout, panels, lo, hi, threadsPerRank);
}

// A rank's settings of a divided run: every rank but the first writes no
// file and prints nothing (the first writes every file and prints every
// message), and each rank runs its default thread count unless --threads or
// OMP_NUM_THREADS says otherwise. Returns the rank's thread count.
template <class Settings>
int settleRankSettings(const RankPlace& place, Settings& settings) {
    if (settings.threads == 0 && !std::getenv("OMP_NUM_THREADS")) settings.threads = place.defaultThreads;
    if (!place.ranks.first()) {
        settings.outputDir.clear();
        settings.panelDir.clear();
        settings.messages = [](std::string_view) {};
        settings.warnings = [](std::string_view) {};
        settings.progress = nullptr;
    }
    return settings.threads > 0 ? settings.threads : omp_get_max_threads();
}

}  // namespace kestrune
