// The Jacobian's runs across the ranks of one mpirun (built with
// KESTRUNE_MPI): the first rank runs the estimation and hands each batch out
// point by point in turn (point i to rank i mod size), every other rank
// waits for points, runs them on its own threads and sends the results back.
// Each point's result does not depend on where it ran, so the estimate is the
// same on any number of ranks.
#pragma once

#include <string>
#include <vector>

#include "driver/ranks/ranks.h"
#include "estimate/evaluator.h"
#include "estimate/model_runner.h"

namespace kestrune::estimate {

// On the first rank: the batch runner that spreads a batch over the ranks.
BatchRunner rankBatch(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames);

// On the first rank: the start runner of a multi-start whose starts go on at
// once, start s on rank (s - 1) mod size: the first rank's own starts run
// here (the threads shared among them), the others are sent to their rank
// and waited for. Needs MPI_THREAD_MULTIPLE (the starts' threads each talk
// to their rank) and at most kMaxRankStarts starts.
constexpr int kMaxRankStarts = 9000;
StartRunner rankStarts(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames,
                       int starts);

// On every other rank: runs the points the first rank sends, on `threads`
// threads, until it says stop. Waits sleeping, so that it leaves the cores
// to the runs while the first rank searches.
void serveEvaluations(const Ranks& ranks, const ModelRunner& runner, const std::vector<std::string>& parameterNames,
                      int threads);

// On the first rank: ends every other rank's serveEvaluations. Call once,
// whether the estimation finished or failed.
void stopServing(const Ranks& ranks);

}  // namespace kestrune::estimate
