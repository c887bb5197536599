// Copying each rank's share of run-wide tables to the other ranks. A share is
// a range of one index of the table; the entries of one index value lie in
// `blocks` runs of `unit` doubles, `stride` doubles apart (a decision table
// of one age with the grid index inside, a simulated panel's columns).
#pragma once

#include <cstddef>
#include <vector>

#include "driver/ranks/ranks.h"
#include "driver/ranks/split.h"

namespace kestrune {

struct StridedLayout {
    int blocks;          // runs per index value
    std::size_t stride;  // doubles from one block to the next
    int unit;            // doubles per index value within a block
};

// Every rank's entries of its range (ranges[rank]) in every table, copied
// into the same places of every rank's tables, in one collective. All tables
// share the layout; a null table stands for none (nothing of it is moved).
void shareWithAll(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
                  const std::vector<IndexRange>& ranges, CollectiveTimes* times = nullptr);

// The same, copied into the first rank's tables only.
void gatherOnFirst(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
                   const std::vector<IndexRange>& ranges, CollectiveTimes* times = nullptr);

}  // namespace kestrune
