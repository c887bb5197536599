// How one run is divided across the ranks: each age's grid points in shares
// that follow the measured work, the age's tables copied to every rank
// before the age below is solved, and the sample's individuals in contiguous
// ranges whose simulated panels are gathered on the first rank.
#pragma once

#include <omp.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ranks/balance.h"
#include "driver/ranks/exchange.h"
#include "driver/ranks/rank_run.h"
#include "driver/run_settings.h"
#include "driver/work_share.h"

namespace kestrune {

class RunDivision : public WorkShare {
public:
    // gridPoints per age; threadsPerRank: this rank's threads; firstRankTables:
    // whether the tables only the first rank writes (afterAge's firstRank)
    // are gathered there (the decision-rule text needs them).
    RunDivision(const RankPlace& place, int gridPoints, int threadsPerRank, bool firstRankTables);

    int rank() const override { return place_.ranks.rank + 1; }

    // A guess of each grid point's relative work for the first age (before
    // the first solve); later ages follow the measured times.
    bool wantsPrior() const override { return !primed_; }
    void setPrior(std::vector<double> prior) override;

    // This rank's grid share for the next age; its solve is timed from here
    // to afterAge.
    IndexRange gridShare(int points) override;

    // After each age, on every rank: a checkpoint; every rank's share of
    // `everyRank` (the tables the next age and the simulation read) copied
    // to all ranks and of `firstRank` (tables only the first rank writes) to
    // the first; the next age's shares cut from every rank's time.
    void afterAge(const StridedLayout& layout, const std::vector<double*>& everyRank,
                  const std::vector<double*>& firstRank) override;

    // This rank's contiguous share of individuals [lo, hi).
    IndexRange sampleShare(int lo, int hi) const override;

    // After the simulation: a checkpoint, then every rank's columns
    // [share of lo, hi) of the panels gathered on the first rank. Then the
    // first rank, which writes every file while the others wait asleep,
    // takes the threads of the ranks on its machine.
    void afterSimulation(const StridedLayout& layout, const std::vector<double*>& panels, int lo, int hi) override;

    // This rank's seconds solving, waiting for the others and exchanging
    // tables, and its individuals, as one line for standard error.
    std::string timesLine(const char* program) const;

private:
    RankPlace place_;
    BalancedShares grid_;
    int gridPoints_, threadsPerRank_;
    bool firstRankTables_;
    bool primed_ = false;
    double started_ = 0, solving_ = 0, last_ = 0;
    CollectiveTimes times_;
    IndexRange sample_;
};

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
