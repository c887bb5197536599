// The Jacobian's points across the ranks of mpirun give what they give in
// one process, point for point and bit for bit, a refused run included.
// Run under mpirun: the first rank tests, the others serve.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstring>
#include <thread>

#include "driver/ranks/ranks.h"
#include "estimate/rank_batch.h"
#include "toy_runner.h"

namespace {

using namespace kestrune::estimate;
using Toy = kestrune::estimate::testing::ToyRunner;

Toy toy() {
    return Toy({"beta", "nu"}, {0.95, 3.0}, {"medianAssets:70-74:1", "shareOnFloor:70-74:1", "meanConsumption:70-74:1"},
               {10, 1, 20, -1, 5, 0}, {0, 0, 0});
}

// The same model on every rank: curved, refusing beta above 0.99, one small cell.
void shape(Toy& t) {
    t.curvature = 0.5;
    t.refuseAbove = 0.99;
    t.setCells(1, 7);
}

kestrune::Ranks world() {
    kestrune::Ranks r;
    MPI_Comm_rank(MPI_COMM_WORLD, &r.rank);
    MPI_Comm_size(MPI_COMM_WORLD, &r.size);
    return r;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RankBatch, SameResultsAsOneProcess) {
    Toy runner = toy();
    shape(runner);
    const std::vector<std::string> names = {"beta", "nu"};
    std::vector<std::vector<double>> points;
    for (int i = 0; i < 7; ++i) points.push_back({0.9 + 0.02 * i, 2.5 + 0.1 * i});  // the last two are refused
    const std::vector<Evaluation> local = localBatch(runner, names)(points, 2);
    const std::vector<Evaluation> spread = rankBatch(world(), runner, names)(points, 2);
    ASSERT_EQ(spread.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(spread[i].status, local[i].status) << i;
        EXPECT_EQ(spread[i].message, local[i].message) << i;
        EXPECT_EQ(spread[i].cells, local[i].cells) << i;
        ASSERT_EQ(spread[i].moments.size(), local[i].moments.size()) << i;
        for (std::size_t j = 0; j < local[i].moments.size(); ++j)
            EXPECT_TRUE(sameBits(spread[i].moments[j], local[i].moments[j])) << i << " " << j;
    }
    EXPECT_EQ(spread.back().status, 2);
    // A second batch on the same service.
    const std::vector<Evaluation> again = rankBatch(world(), runner, names)({points[2]}, 1);
    EXPECT_TRUE(sameBits(again[0].moments[0], local[2].moments[0]));
}

// Five starts' points sent from five threads at once, start s to rank
// (s - 1) mod size: each comes back as it runs here.
TEST(RankStarts, PointsOfConcurrentStarts) {
    int level = 0;
    MPI_Query_thread(&level);
    if (level < MPI_THREAD_MULTIPLE) GTEST_SKIP() << "MPI without MPI_THREAD_MULTIPLE";
    Toy runner = toy();
    shape(runner);
    const std::vector<std::string> names = {"beta", "nu"};
    const StartRunner starts = rankStarts(world(), runner, names, 5);
    std::vector<Evaluation> got(5);
    std::vector<std::thread> pool;
    for (int s = 1; s <= 5; ++s)
        pool.emplace_back([&, s] {
            for (int i = 0; i < 3; ++i) got[s - 1] = starts({0.9 + 0.01 * s, 2.0 + i}, s, 1);
        });
    for (std::thread& t : pool) t.join();
    for (int s = 1; s <= 5; ++s) {
        const Evaluation here = runner.evaluate(names, {0.9 + 0.01 * s, 4.0}, 1);
        ASSERT_EQ(got[s - 1].moments.size(), here.moments.size());
        for (std::size_t j = 0; j < here.moments.size(); ++j)
            EXPECT_TRUE(sameBits(got[s - 1].moments[j], here.moments[j])) << s << " " << j;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::MpiSession mpi(&argc, &argv, MPI_THREAD_MULTIPLE);
    const kestrune::Ranks ranks = mpi.world();
    if (!ranks.first()) {
        Toy runner = toy();
        shape(runner);
        serveEvaluations(ranks, runner, {"beta", "nu"}, 1);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    stopServing(ranks);
    return status;
}
