// The share of a run's work this process does. A run alone does all of it
// (WorkShare itself); a run divided across the ranks of mpirun
// (driver/ranks/division.h) solves a share of each age's grid points and
// simulates a share of the sample, and exchanges the tables the next age and
// the writing need.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrune {

// Indices [lo, hi).
struct IndexRange {
    int lo = 0, hi = 0;
    int size() const { return hi - lo; }
    bool operator==(const IndexRange&) const = default;
};

// Where one grid index's entries lie in a table: `blocks` runs of `unit`
// doubles, `stride` doubles apart (a decision table of one age with the grid
// index inside, a simulated panel's columns).
struct StridedLayout {
    int blocks;          // runs per index value
    std::size_t stride;  // doubles from one block to the next
    int unit;            // doubles per index value within a block
};

class WorkShare {
public:
    virtual ~WorkShare() = default;

    // The process number shown in the messages (1 for a run alone).
    virtual int rank() const { return 1; }

    // Whether a guess of each grid point's work helps (setPrior) before the
    // first age is solved.
    virtual bool wantsPrior() const { return false; }
    virtual void setPrior(std::vector<double> /*relativeWork*/) {}

    // The grid points of the next age that this process solves, of 0 .. points.
    virtual IndexRange gridShare(int points) { return {0, points}; }

    // After each age: `everyRank` (the tables the next age and the simulation
    // read) and `firstRank` (tables only the writing process needs) complete
    // where the writing process reads them.
    virtual void afterAge(const StridedLayout& /*layout*/, const std::vector<double*>& /*everyRank*/,
                          const std::vector<double*>& /*firstRank*/) {}

    // The individuals of [lo, hi) this process simulates.
    virtual IndexRange sampleShare(int lo, int hi) const { return {lo, hi}; }

    // After the simulation: the panels (columns [lo, hi)) complete on the
    // writing process.
    virtual void afterSimulation(const StridedLayout& /*layout*/, const std::vector<double*>& /*panels*/, int /*lo*/,
                                 int /*hi*/) {}
};

// The whole run in this process.
inline WorkShare& wholeRun() {
    static WorkShare whole;
    return whole;
}

}  // namespace kestrune
