// The pieces that divide a run across ranks: the shares of an index range,
// the copying of each rank's share of strided tables, and the agreement that
// stops every rank when one fails. Run under mpirun with several ranks (the
// shares are also checked alone).
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <numeric>

#include "driver/ranks/balance.h"
#include "driver/ranks/exchange.h"
#include "driver/ranks/ranks.h"
#include "driver/ranks/split.h"

using kestrune::IndexRange;

namespace {

kestrune::Ranks world() {
    kestrune::Ranks r;
    MPI_Comm_rank(MPI_COMM_WORLD, &r.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &r.size);
    return r;
}

void expectCover(const std::vector<IndexRange>& parts, int n) {
    int lo = 0;
    for (const IndexRange& r : parts) {
        EXPECT_EQ(r.lo, lo);
        EXPECT_GE(r.hi, r.lo);
        lo = r.hi;
    }
    EXPECT_EQ(lo, n);
}

}  // namespace

TEST(Split, EvenSharesDifferByAtMostOne) {
    EXPECT_EQ(kestrune::splitEvenly(10, 3), (std::vector<IndexRange>{{0, 4}, {4, 7}, {7, 10}}));
    EXPECT_EQ(kestrune::splitEvenly(2, 4), (std::vector<IndexRange>{{0, 1}, {1, 2}, {2, 2}, {2, 2}}));
    EXPECT_EQ(kestrune::splitEvenly(0, 2), (std::vector<IndexRange>{{0, 0}, {0, 0}}));
    EXPECT_THROW(kestrune::splitEvenly(5, 0), std::invalid_argument);
}

TEST(Split, WeightedSharesBalanceTheWork) {
    // Work rising with the index: the later shares are narrower.
    std::vector<double> rising(200);
    std::iota(rising.begin(), rising.end(), 1.0);
    for (int parts : {1, 2, 3, 7}) {
        const auto s = kestrune::splitByWeight(rising, parts);
        expectCover(s, 200);
        const double total = 200 * 201 / 2.0;
        for (const IndexRange& r : s) {
            double w = 0;
            for (int i = r.lo; i < r.hi; ++i) w += rising[i];
            EXPECT_NEAR(w, total / parts, 200.0) << parts;  // within one index's weight
        }
    }
    // One heavy index takes a share of its own.
    EXPECT_EQ(kestrune::splitByWeight({1, 1, 100, 1, 1}, 3), (std::vector<IndexRange>{{0, 2}, {2, 3}, {3, 5}}));
    // No weight at all: an even split; more parts than indices: empty shares.
    EXPECT_EQ(kestrune::splitByWeight({0, 0, 0, 0}, 2), (std::vector<IndexRange>{{0, 2}, {2, 4}}));
    expectCover(kestrune::splitByWeight({1, 2}, 5), 2);
    EXPECT_THROW(kestrune::splitByWeight({1, -1}, 2), std::invalid_argument);
}

// Work that rises steeply over the first points and then levels off, as the
// candidates of a grid search do: shares measured a few times balance it.
TEST(Balance, SharesFollowTheMeasuredWork) {
    std::vector<double> cost(235);
    for (int i = 0; i < 235; ++i) cost[i] = 0.001 * std::min(i + 5, 150);
    for (int parts : {2, 3, 5}) {
        kestrune::BalancedShares shares(235, parts);
        auto times = [&] {
            std::vector<double> s;
            for (const IndexRange& r : shares.shares()) {
                double t = 0;
                for (int i = r.lo; i < r.hi; ++i) t += cost[i];
                s.push_back(t);
            }
            return s;
        };
        for (int age = 0; age < 6; ++age) shares.update(times());
        expectCover(shares.shares(), 235);
        const std::vector<double> t = times();
        EXPECT_LT(*std::max_element(t.begin(), t.end()), 1.05 * *std::min_element(t.begin(), t.end())) << parts;
    }
    // A rank that reports nothing usable keeps its points' estimates in scale.
    kestrune::BalancedShares shares(10, 2);
    shares.update({0.0, 1.0});
    expectCover(shares.shares(), 10);
    EXPECT_GT(shares.shares()[1].size(), 0);
}

// A table of 3 blocks of 7 index values of 2 doubles each, 5 doubles of
// padding after each block that no share touches.
TEST(Exchange, EveryRankGetsEveryShare) {
    const kestrune::Ranks ranks = world();
    const kestrune::StridedLayout layout{3, 7 * 2 + 5, 2};
    auto value = [](int table, std::size_t k) { return table * 1000.0 + static_cast<double>(k); };
    // Uneven shares, one of them empty when there are enough ranks.
    std::vector<double> w(7, 1.0);
    w[0] = 10;
    for (bool toAll : {true, false}) {
        const auto ranges = kestrune::splitByWeight(w, ranks.size);
        std::vector<std::vector<double>> tables(2, std::vector<double>(3 * layout.stride, -1.0));
        const IndexRange mine = ranges[ranks.rank];
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 3; ++b)
                for (int i = mine.lo; i < mine.hi; ++i)
                    for (int u = 0; u < 2; ++u) {
                        const std::size_t k = b * layout.stride + i * 2 + u;
                        tables[t][k] = value(t, k);
                    }
        const std::vector<double*> ptrs{tables[0].data(), tables[1].data()};
        if (toAll)
            kestrune::shareWithAll(ranks, layout, ptrs, ranges);
        else
            kestrune::gatherOnFirst(ranks, layout, ptrs, ranges);
        const bool full = toAll || ranks.first();
        for (int t = 0; t < 2; ++t)
            for (std::size_t k = 0; k < tables[t].size(); ++k) {
                const int b = static_cast<int>(k / layout.stride), i = static_cast<int>(k % layout.stride) / 2;
                const bool padding = k % layout.stride >= 14;
                const bool own = i >= mine.lo && i < mine.hi;
                const double want = padding || (!full && !own) ? -1.0 : value(t, k);
                ASSERT_EQ(tables[t][k], want) << "rank " << ranks.rank << " table " << t << " block " << b
                                              << " index " << i << (toAll ? " all" : " first");
            }
    }
}

TEST(Agreement, OneFailingRankStopsEveryRank) {
    const kestrune::Ranks ranks = world();
    EXPECT_NO_THROW(kestrune::checkpoint(ranks));
    // Each rank's value (its time for an age, say) reaches every rank in rank order.
    const std::vector<double> values = kestrune::checkpoint(ranks, 10.0 * ranks.rank + 0.5, nullptr);
    ASSERT_EQ(static_cast<int>(values.size()), ranks.size);
    for (int p = 0; p < ranks.size; ++p) EXPECT_EQ(values[p], 10.0 * p + 0.5);
    const int failing = ranks.size - 1;  // the last rank fails with status 2
    if (ranks.rank == failing) {
        const kestrune::FailureVerdict v = kestrune::announceFailure(ranks, 2);
        EXPECT_EQ(v.firstRank, failing);
        EXPECT_EQ(v.status, 2);
    } else {
        try {
            kestrune::checkpoint(ranks);
            ADD_FAILURE() << "rank " << ranks.rank << " went on";
        } catch (const kestrune::PeerFailure& f) {
            EXPECT_EQ(f.rank, failing);
            EXPECT_EQ(f.status, 2);
        }
    }
    // Two ranks failing at once: the lower one reports, the larger status wins.
    if (ranks.size >= 2) {
        const kestrune::FailureVerdict v =
            ranks.rank <= 1 ? kestrune::announceFailure(ranks, ranks.rank == 0 ? 1 : 2) : [&] {
                try {
                    kestrune::checkpoint(ranks);
                } catch (const kestrune::PeerFailure& f) {
                    return kestrune::FailureVerdict{f.rank, f.status};
                }
                return kestrune::FailureVerdict{-1, -1};
            }();
        EXPECT_EQ(v.firstRank, 0);
        EXPECT_EQ(v.status, 2);
    }
}

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    int any = 0;
    MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return any;
}
