// What an estimator's evaluation costs against the lean run inside it.
//   estimate-bench PROGRAM INPUTS SOLVER THREADS REPEAT WORKDIR
// Alternates REPEAT lean runs alone (ModelRunner's run, no file written)
// with REPEAT evaluations (the same run plus the moments) at the base
// parameters, each evaluation then appended to an evaluation log
// (WORKDIR/evaluations.sqlite, committed row by row as in an estimation),
// and prints the best and median of each and the share the moments and the
// logging add, and the moments alone (computed again from the lean run's
// results). Each evaluation's moments must equal the first's bit for bit.
#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "bench/bench_support.h"
#include "estimate/evaluation_log.h"
#include "estimate/program_runner.h"

namespace {

using kestrune_bench::now;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

int bench(const kestrune::estimate::ProgramRunner& runner, int threads, int repeat, const std::string& work) {
    std::filesystem::create_directories(work);
    const std::string logPath = work + "/evaluations.sqlite";
    std::filesystem::remove(logPath);
    kestrune::estimate::EvaluationLog log(logPath, {"beta"}, runner.momentNames(), false);
    std::vector<double> runs, evaluations, appends, momentTimes;
    std::vector<double> first;
    for (int r = 0; r < repeat; ++r) {
        double t0 = now();
        const auto results = runner.leanRun(runner.baseInputs(), threads);
        runs.push_back(now() - t0);
        t0 = now();
        const auto moments = runner.momentsOf(runner.baseInputs(), results);
        momentTimes.push_back(now() - t0);
        t0 = now();
        const kestrune::estimate::Evaluation ev = runner.evaluate({}, {}, threads);
        evaluations.push_back(now() - t0);
        if (ev.status != 0) {
            std::fprintf(stderr, "estimate-bench: evaluation failed: %s\n", ev.message.c_str());
            return 1;
        }
        kestrune::estimate::LogRow row;
        row.evaluation = r + 1;
        row.phase = "search";
        row.start = 1;
        row.parameters = {runner.baseValue("beta")};
        row.seconds = ev.seconds;
        row.moments = ev.moments;
        row.cells = ev.cells;
        t0 = now();
        log.append(row);
        appends.push_back(now() - t0);
        if (r == 0) first = ev.moments;
        for (std::size_t k = 0; k < first.size(); ++k)
            if (!kestrune_bench::sameBits(first[k], ev.moments[k])) {
                std::fprintf(stderr, "estimate-bench: moment %s differs between evaluations\n",
                             runner.momentNames()[k].c_str());
                return 1;
            }
    }
    const double bestRun = *std::min_element(runs.begin(), runs.end());
    const double bestEval = *std::min_element(evaluations.begin(), evaluations.end());
    std::printf("%s, %d threads, %d moments, %d of each\n", runner.program().c_str(), threads,
                static_cast<int>(runner.momentNames().size()), repeat);
    std::printf("  lean run     best %8.3f s  median %8.3f s\n", bestRun, median(runs));
    std::printf("  evaluation   best %8.3f s  median %8.3f s\n", bestEval, median(evaluations));
    std::printf("  moments      best %8.4f s  median %8.4f s (of the lean run's results, alone)\n",
                *std::min_element(momentTimes.begin(), momentTimes.end()), median(momentTimes));
    std::printf("  log append   best %8.4f s  median %8.4f s\n", *std::min_element(appends.begin(), appends.end()),
                median(appends));
    std::printf("  (evaluation + log append) / run: best %.4f, median %.4f\n",
                (bestEval + *std::min_element(appends.begin(), appends.end())) / bestRun,
                (median(evaluations) + median(appends)) / median(runs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: estimate-bench PROGRAM INPUTS SOLVER THREADS REPEAT WORKDIR\n");
        return 2;
    }
    const std::string program = argv[1], inputs = argv[2], solver = argv[3], work = argv[6];
    const int threads = std::atoi(argv[4]), repeat = std::max(1, std::atoi(argv[5]));
    using namespace kestrune::estimate;
    try {
        kestrune::SolverKind kind;
        if (!kestrune::parseSolverName(solver, kind))
            throw kestrune::InputError("solver: is \"" + solver + "\"; it takes " + kestrune::solverNameList());
        return bench(*makeProgramRunner(program, inputs, kind, {}), threads, repeat, work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "estimate-bench: %s\n", e.what());
    }
    return 2;
}
