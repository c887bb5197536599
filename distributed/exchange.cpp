/*
 * Moves table slices between MPI ranks in place, for a list of tables that share one strided
 * layout. Both public functions run the same routine, which describes an index value as one MPI
 * element and then issues one collective call per table. The ranks must therefore all call with
 * the same layout, the same ranges and the same number of tables in the same order.
 */
#include "distributed/exchange.h"

#include <climits>
#include <stdexcept>

namespace kestrune {

namespace {

// One index value of the layout: its `unit` doubles in each block, as one
// element whose extent is `unit` doubles, so that a share [lo, hi) is hi - lo
// consecutive elements from element lo and MPI moves it in place.
class IndexType {
public:
    explicit IndexType(const StridedLayout& layout) {
        if (layout.stride > static_cast<std::size_t>(INT_MAX)) throw std::length_error("table stride too large for MPI");
        MPI_Datatype blocks;
        MPI_Type_vector(layout.blocks, layout.unit, static_cast<int>(layout.stride), MPI_DOUBLE, &blocks);
        // Resizing sets the extent to unit doubles, so that neighbouring elements interleave
        // inside each block. With 2 blocks, unit 3 and stride 12, element 1 starts at double 3 and
        // covers doubles 3 to 5 and 15 to 17.
        MPI_Type_create_resized(blocks, 0, static_cast<MPI_Aint>(layout.unit * sizeof(double)), &type_);
        MPI_Type_commit(&type_);
        MPI_Type_free(&blocks);
    }
    ~IndexType() { MPI_Type_free(&type_); }
    IndexType(const IndexType&) = delete;
    IndexType& operator=(const IndexType&) = delete;
    MPI_Datatype get() const { return type_; }

private:
    MPI_Datatype type_;
};

void exchange(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& tables,
              const std::vector<IndexRange>& ranges, bool toAll, CollectiveTimes* times) {
    if (static_cast<int>(ranges.size()) != ranks.size) throw std::invalid_argument("one range per rank is needed");
    if (ranks.size == 1 || layout.blocks == 0 || layout.unit == 0) return;
    const double start = MPI_Wtime();
    std::vector<int> counts(ranks.size), displs(ranks.size);
    for (int p = 0; p < ranks.size; ++p) {
        // Counts and displacements are in index values, not doubles, because MPI scales them by
        // the extent of the type.
        counts[p] = ranges[p].size();
        displs[p] = ranges[p].lo;
    }
    const IndexType type(layout);
    const IndexRange mine = ranges[ranks.rank];
    for (double* table : tables) {
        // Each rank's share already lies at its final place in its own table. Ranks that receive
        // pass MPI_IN_PLACE, while in a gather the others send from the offset of their first
        // index value, lo * unit doubles into the table.
        if (toAll)
            MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, table, counts.data(), displs.data(), type.get(),
                           ranks.comm);
        else if (ranks.first())
            MPI_Gatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, table, counts.data(), displs.data(), type.get(), 0,
                        ranks.comm);
        else
            MPI_Gatherv(table + static_cast<std::size_t>(mine.lo) * layout.unit, mine.size(), type.get(), nullptr,
                        nullptr, nullptr, type.get(), 0, ranks.comm);
    }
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
