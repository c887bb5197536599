#include "driver/ranks/exchange.h"

#include <climits>
#include <stdexcept>

namespace kestrune {

namespace {

// One index value of the layout in every table: its `unit` doubles in each
// block of each table, at absolute addresses, as one element whose extent is
// `unit` doubles. A share [lo, hi) is then hi - lo consecutive elements from
// element lo of MPI_BOTTOM, and one call moves it in place in every table.
// from: the index value the first element stands for.
class IndexType {
public:
    IndexType(const StridedLayout& layout, const std::vector<double*>& tables, int from) {
        if (layout.stride > static_cast<std::size_t>(INT_MAX)) throw std::length_error("table stride too large for MPI");
        MPI_Datatype blocks;
        MPI_Type_vector(layout.blocks, layout.unit, static_cast<int>(layout.stride), MPI_DOUBLE, &blocks);
        const int n = static_cast<int>(tables.size());
        std::vector<int> lengths(tables.size(), 1);
        std::vector<MPI_Aint> at(tables.size());
        std::vector<MPI_Datatype> types(tables.size(), blocks);
        for (int k = 0; k < n; ++k) MPI_Get_address(tables[k] + static_cast<std::size_t>(from) * layout.unit, &at[k]);
        MPI_Datatype all;
        MPI_Type_create_struct(n, lengths.data(), at.data(), types.data(), &all);
        MPI_Type_create_resized(all, 0, static_cast<MPI_Aint>(layout.unit * sizeof(double)), &type_);
        MPI_Type_commit(&type_);
        MPI_Type_free(&all);
        MPI_Type_free(&blocks);
    }
    ~IndexType() { MPI_Type_free(&type_); }
    IndexType(const IndexType&) = delete;
    IndexType& operator=(const IndexType&) = delete;
    MPI_Datatype get() const { return type_; }

private:
    MPI_Datatype type_;
};

void exchange(const Ranks& ranks, const StridedLayout& layout, const std::vector<double*>& given,
              const std::vector<IndexRange>& ranges, bool toAll, CollectiveTimes* times) {
    if (static_cast<int>(ranges.size()) != ranks.size) throw std::invalid_argument("one range per rank is needed");
    std::vector<double*> tables;
    for (double* t : given)
        if (t) tables.push_back(t);
    int total = 0;
    for (const IndexRange& r : ranges) total += r.size();
    // The same on every rank (the ranges are), so that all skip alike.
    if (ranks.size == 1 || tables.empty() || total == 0 || layout.blocks == 0 || layout.unit == 0) return;
    const double start = MPI_Wtime();
    std::vector<int> counts(ranks.size), displs(ranks.size);
    for (int p = 0; p < ranks.size; ++p) {
        counts[p] = ranges[p].size();
        displs[p] = ranges[p].lo;
    }
    if (toAll) {
        const IndexType all(layout, tables, 0);
        MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, MPI_BOTTOM, counts.data(), displs.data(), all.get(),
                       ranks.comm);
    } else if (ranks.first()) {
        const IndexType all(layout, tables, 0);
        MPI_Gatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, MPI_BOTTOM, counts.data(), displs.data(), all.get(), 0,
                    ranks.comm);
    } else {
        const IndexRange mine = ranges[ranks.rank];
        const IndexType share(layout, tables, mine.lo);
        MPI_Gatherv(MPI_BOTTOM, mine.size(), share.get(), nullptr, nullptr, nullptr, MPI_DATATYPE_NULL, 0, ranks.comm);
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
