/*
 * Runs one bounded minimisation per start and keeps the lowest end point. With a start runner and
 * several starts, a thread pool shares them out; otherwise they run in turn. Each search writes
 * only its own slot of the results, so these need no lock, but the evaluator is shared and must
 * bear concurrent calls.
 */
#include "estimate/start_search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace kestrune::estimate {

namespace {

// The starts searched at once over a start runner (each waits on its rank).
constexpr std::size_t kMaxStartThreads = 64;

}  // namespace

SearchResult searchFromStarts(const std::vector<std::vector<double>>& starts, const ParameterSet& parameters,
                              const OptimiserSettings& settings, Evaluator& evaluator, const EstimationRun& run,
                              const std::string& phase) {
    std::vector<OptimiserResult> searches(starts.size());
    const StartRunner* via = run.starts ? &run.starts : nullptr;
    auto search = [&](std::size_t s) {
        const int startNumber = static_cast<int>(s) + 1;
        auto f = [&](const std::vector<double>& x) {
            return evaluator.at(x, phase, startNumber, run.threads, via).criterion;
        };
        evaluator.at(starts[s], phase, startNumber, run.threads, via);
        searches[s] = minimise(f, starts[s], parameters.lower, parameters.upper, settings);
    };
    if (via && starts.size() > 1) {
        // A pool of at most kMaxStartThreads takes the starts in order; a
        // thread the system cannot give leaves its share to the others.
        std::vector<std::exception_ptr> errors(starts.size());
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};  // no new start after a failure
        auto work = [&] {
            // The increment hands each start to one thread. After a failure, searches already
            // running finish, but a start just claimed is dropped.
            for (std::size_t s = next++; s < starts.size() && !failed; s = next++) {
                try {
                    search(s);
                } catch (...) {
                    errors[s] = std::current_exception();
                    failed = true;
                }
            }
        };
        std::vector<std::thread> pool;
        const std::size_t wanted = std::min<std::size_t>(starts.size(), kMaxStartThreads);
        try {
            // Counting begins at 1 because the calling thread works too: 3 starts need 2 extra
            // threads.
            for (std::size_t w = 1; w < wanted; ++w) pool.emplace_back(work);
        } catch (const std::system_error&) {
        }
        work();
        // All threads must be joined before the errors are read and the locals they refer to go
        // away. If several starts failed, the lowest-numbered one's error is rethrown.
        for (std::thread& t : pool) t.join();
        for (const std::exception_ptr& e : errors)
            if (e) std::rethrow_exception(e);
    } else {
        for (std::size_t s = 0; s < starts.size(); ++s) search(s);
    }
    SearchResult r;
    // The strict comparison keeps the earlier start on a tie. At least one start is needed, or the
    // estimate stays empty.
    for (std::size_t s = 0; s < starts.size(); ++s)
        if (s == 0 || searches[s].value < searches[r.bestStart - 1].value) {
            r.estimate = searches[s].x;
            r.bestStart = static_cast<int>(s) + 1;
            r.stopReason = searches[s].stopReason;
        }
    // The searches kept only the criterion's value, so the full result is asked for again, this
    // time without the start runner.
    r.at = evaluator.at(r.estimate, phase, r.bestStart, run.threads);
    return r;
}

}  // namespace kestrune::estimate
