/*
 * Answers requests for model results from a cache keyed by the parameters' bits, running the model
 * for points it lacks. The constructor fills the cache from the log; at() finds or runs a point,
 * scores it and appends a row once per stage; atAll() runs the missing points as a batch, then
 * passes each point through at(). The mutex is held for lookups and logging but not while the
 * model runs. setCriterion() has to precede the first at(), and beginStage() the points of a later
 * stage.
 */
#include "estimate/evaluator.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "base/errors.h"
#include "formats/termination.h"

namespace kestrune::estimate {

// The returned function keeps a reference to the runner, which has to outlive it, but its own copy
// of the names. With 8 threads and 3 points, 3 workers run with 8 / 3 = 2 threads each; with 2
// threads and 5 points, 2 workers take one each.
BatchRunner localBatch(const ModelRunner& runner, const std::vector<std::string>& parameterNames) {
    return [&runner, parameterNames](const std::vector<std::vector<double>>& points, int threads) {
        const int total = threads > 0 ? threads : omp_get_max_threads();
        const int workers = std::max(1, std::min<int>(total, static_cast<int>(points.size())));
        const int each = std::max(1, total / workers);
        std::vector<Evaluation> results(points.size());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // The shared counter hands each index to one worker, so no two write the same slot and
            // the results keep the order of the points.
            for (std::size_t i = next++; i < points.size(); i = next++)
                results[i] = runner.evaluate(parameterNames, points[i], each);
        };
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
        return results;
    };
}

// names_ is declared before batch_, so it is ready when localBatch copies it; parameterNames has
// been moved from by then.
Evaluator::Evaluator(const ModelRunner& runner, std::vector<std::string> parameterNames, EvaluationLog* log,
                     ProgressSink progress, BatchRunner batch)
    : runner_(runner), names_(std::move(parameterNames)), log_(log), progress_(std::move(progress)),
      batch_(batch ? std::move(batch) : localBatch(runner, names_)) {
    if (!log_) return;
    for (LogRow& r : log_->rows()) {
        if (r.status == kResourceStatus) continue;  // run again: a resource failure is no property of the point
        Entry e;
        e.evaluation.status = r.status;
        e.evaluation.message = r.message;
        e.evaluation.moments = std::move(r.moments);
        e.evaluation.cells = std::move(r.cells);
        e.evaluation.seconds = r.seconds;
        e.fromLog = true;
        // A point logged in several stages has several rows: the first supplies the result, the
        // others only add their bit. Rows under "search" and "search 2" leave stages at 2 + 4 = 6.
        const auto it = entries_.emplace(keyOf(r.parameters), std::move(e)).first;
        it->second.stages |= 1u << phaseStage(r.phase);
        nextRow_ = std::max(nextRow_, r.evaluation + 1);
    }
}

namespace {

// A run that ran out of memory or threads says nothing of its parameters: the
// estimation stops there (the log keeps every evaluation before it).
void stopOnResourceFailure(const Evaluation& e, const std::vector<double>& x, const std::vector<std::string>& names) {
    if (e.status != kResourceStatus) return;
    std::string point;
    for (std::size_t i = 0; i < x.size() && i < names.size(); ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%.17g", x[i]);
        point += (i ? ", " : "") + names[i] + " = " + v;
    }
    throw ResourceError("the run at " + point + " failed: " + e.message +
                        "; the estimation stops (the evaluation log keeps the evaluations before it: continue with "
                        "--resume)");
}

}  // namespace

std::string stagePhase(const std::string& phase, int stage) {
    return stage <= 1 ? phase : phase + " " + std::to_string(stage);
}

// Reads the number after the last space: "search 2" gives 2, while "search" gives 1, as does a
// suffix that is not a number from 1 to 31. That range keeps 1u << stage within a 32-bit unsigned.
int phaseStage(const std::string& phase) {
    const std::size_t space = phase.rfind(' ');
    if (space == std::string::npos || space + 1 == phase.size()) return 1;
    int stage = 0;
    for (std::size_t i = space + 1; i < phase.size(); ++i) {
        if (phase[i] < '0' || phase[i] > '9' || stage > 9) return 1;
        stage = 10 * stage + (phase[i] - '0');
    }
    return stage >= 1 && stage < 32 ? stage : 1;
}

void Evaluator::beginStage(int stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = stage;
    // Criteria of different stages are not comparable, so the best starts over; the cached runs
    // stay.
    best_ = HUGE_VAL;
}

Evaluator::Key Evaluator::keyOf(const std::vector<double>& x) {
    Key k(x.size());
    // Bits give the map a strict order even for NaN, and tell 0.0 from -0.0.
    for (std::size_t i = 0; i < x.size(); ++i) std::memcpy(&k[i], &x[i], sizeof(double));
    return k;
}

Evaluation Evaluator::runOrFind(const std::vector<double>& x, int threads, bool& replayed, bool* firstReplay,
                                const StartRunner* via, int start) {
    const Key key = keyOf(x);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end()) {
            replayed = it->second.fromLog;
            // at() counts a refusal only while an entry has no stage bit. Entries from the log
            // already have one, so their failed runs are counted here, at the first request.
            if (replayed && !it->second.counted) {
                it->second.counted = true;
                if (firstReplay) *firstReplay = true;
                ++replayed_;
                if (it->second.evaluation.status != 0) ++failed_;
            }
            return it->second.evaluation;
        }
    }
    replayed = false;
    Evaluation e = via ? (*via)(x, start, threads) : runner_.evaluate(names_, x, threads);
    // Throws before the result is counted or cached, so a resource failure never becomes this
    // point's answer.
    stopOnResourceFailure(e, x, names_);
    ++runs_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Two concurrent askers of one point: the first result stays.
    const auto [it, fresh] = entries_.emplace(key, Entry{e});
    return it->second.evaluation;
}

Evaluation Evaluator::peek(const std::vector<double>& x, int threads) {
    bool replayed = false;
    return runOrFind(x, threads, replayed);
}

PointResult Evaluator::at(const std::vector<double>& x, const std::string& phase, int start, int threads,
                          const StartRunner* via) {
    PointResult r;
    bool firstReplay = false;
    r.evaluation = runOrFind(x, threads, r.replayed, &firstReplay, via, start);
    r.criterion = r.evaluation.status != 0 ? HUGE_VAL : criterion_(r.evaluation);
    if (std::isnan(r.criterion)) r.criterion = HUGE_VAL;

    // Held through append() and the progress call: rows are numbered and written one at a time,
    // and the sink must not call a method that takes this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_.at(keyOf(x));
    const unsigned stageBit = 1u << stage_;
    const bool fresh = !(entry.stages & stageBit);
    EvaluationReport report;
    if (fresh) {
        // A point counts as refused once, whatever the stages that log it.
        if (entry.stages == 0 && (r.evaluation.status != 0 || std::isinf(r.criterion))) ++failed_;
        entry.stages |= stageBit;
        entry.criterion = r.criterion;
        LogRow row;
        row.evaluation = nextRow_++;
        row.phase = stagePhase(phase, stage_);
        row.start = start;
        row.parameters = x;
        row.criterion = r.criterion;
        row.seconds = r.evaluation.seconds;
        row.status = r.evaluation.status;
        row.message = r.evaluation.message;
        row.moments = r.evaluation.moments;
        row.cells = r.evaluation.cells;
        if (log_) log_->append(row);
        report.evaluation = row.evaluation;
    }
    if (r.criterion < best_) best_ = r.criterion;
    if (progress_ && (fresh || firstReplay)) {
        report.criterion = r.criterion;
        report.bestCriterion = best_;
        report.seconds = r.replayed ? 0 : r.evaluation.seconds;
        report.replayed = r.replayed;
        report.phase = phase;
        progress_(report);
    }
    return r;
}

std::vector<PointResult> Evaluator::atAll(const std::vector<std::vector<double>>& points, const std::string& phase,
                                          int threads) {
    std::vector<std::vector<double>> missing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Drops repeats inside the batch: for points a, b, a with b cached, only a is run, once.
        std::map<Key, bool> asked;
        for (const std::vector<double>& x : points) {
            const Key key = keyOf(x);
            if (!entries_.count(key) && asked.emplace(key, true).second) missing.push_back(x);
        }
    }
    if (!missing.empty()) {
        std::vector<Evaluation> results = batch_(missing, threads);
        // Every result is checked before the first is stored, so one resource failure drops the
        // whole batch.
        for (std::size_t i = 0; i < missing.size(); ++i) stopOnResourceFailure(results[i], missing[i], names_);
        runs_ += static_cast<long long>(missing.size());
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < missing.size(); ++i) entries_.emplace(keyOf(missing[i]), Entry{std::move(results[i])});
    }
    std::vector<PointResult> out;
    // Each point is cached by now, so at() starts no run here.
    for (const std::vector<double>& x : points) out.push_back(at(x, phase, 0, threads));
    return out;
}

}  // namespace kestrune::estimate
