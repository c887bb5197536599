#include "distributed/exchange.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace kestrune {

namespace {

// Doubles of one rank's share over all tables, as an MPI count.
int shareCount(const StridedLayout& layout, std::size_t tables, const IndexRange& r) {
    const std::size_t n = tables * static_cast<std::size_t>(layout.blocks) * static_cast<std::size_t>(r.size()) *
                          static_cast<std::size_t>(layout.unit);
    if (n > static_cast<std::size_t>(INT_MAX)) throw std::length_error("a rank's share exceeds one MPI message");
    return static_cast<int>(n);
}

// A rank's share in order: table by table, block by block, its range.
void pack(const StridedLayout& layout, const std::vector<double*>& tables, const IndexRange& r, double* out) {
    const std::size_t run = static_cast<std::size_t>(r.size()) * layout.unit;
    for (double* table : tables)
        for (int b = 0; b < layout.blocks; ++b) {
            std::memcpy(out, table + b * layout.stride + static_cast<std::size_t>(r.lo) * layout.unit,
                        run * sizeof(double));
            out += run;
        }
}

void unpack(const StridedLayout& layout, const std::vector<double*>& tables, const IndexRange& r, const double* in) {
    const std::size_t run = static_cast<std::size_t>(r.size()) * layout.unit;
    for (double* table : tables)
        for (int b = 0; b < layout.blocks; ++b) {
            std::memcpy(table + b * layout.stride + static_cast<std::size_t>(r.lo) * layout.unit, in,
                        run * sizeof(double));
            in += run;
        }
}

void exchange(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
              const std::vector<IndexRange>& ranges, bool toAll, CollectiveTimes* times) {
    if (static_cast<int>(ranges.size()) != ranks.size) throw std::invalid_argument("one range per rank is needed");
    if (ranks.size == 1) return;
    const double start = MPI_Wtime();
    std::vector<int> counts(ranks.size), displs(ranks.size);
    int total = 0;
    for (int p = 0; p < ranks.size; ++p) {
        counts[p] = shareCount(layout, tables.size(), ranges[p]);
        displs[p] = total;
        if (counts[p] > INT_MAX - total) throw std::length_error("the shares exceed one MPI message");
        total += counts[p];
    }
    std::vector<double> mine(static_cast<std::size_t>(counts[ranks.rank]));
    pack(layout, tables, ranges[ranks.rank], mine.data());
    std::vector<double> all;
    if (toAll || ranks.first()) all.resize(static_cast<std::size_t>(total));
    if (toAll)
        MPI_Allgatherv(mine.data(), counts[ranks.rank], MPI_DOUBLE, all.data(), counts.data(), displs.data(),
                       MPI_DOUBLE, ranks.comm);
    else
        MPI_Gatherv(mine.data(), counts[ranks.rank], MPI_DOUBLE, all.data(), counts.data(), displs.data(),
                    MPI_DOUBLE, 0, ranks.comm);
    if (toAll || ranks.first())
        for (int p = 0; p < ranks.size; ++p)
            if (p != ranks.rank) unpack(layout, tables, ranges[p], all.data() + displs[p]);
    if (times) times->moving += MPI_Wtime() - start;
}

}  // namespace

void shareWithAll(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
                  const std::vector<IndexRange>& ranges, CollectiveTimes* times) {
    exchange(ranks, layout, tables, ranges, true, times);
}

void gatherOnFirst(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
                   const std::vector<IndexRange>& ranges, CollectiveTimes* times) {
    exchange(ranks, layout, tables, ranges, false, times);
}

}  // namespace kestrune
