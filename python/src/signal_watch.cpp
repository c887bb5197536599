#include "python/src/signal_watch.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrune::python {

namespace py = pybind11;

namespace {

// How often the caller's thread looks for a signal: often enough that a
// Ctrl-C is seen at once, seldom enough that the GIL it takes each time
// costs other Python threads nothing.
constexpr std::chrono::milliseconds kSignalPoll{50};

bool onMainThread() {
    const py::module_ threading = py::module_::import("threading");
    const py::object mainIdent = threading.attr("main_thread")().attr("ident");
    return mainIdent.equal(threading.attr("get_ident")());
}

}  // namespace

void runWatchingSignals(const std::function<void(const CancelFlag& cancel)>& body) {
    const bool watch = onMainThread();
    CancelFlag cancel{false};
    std::exception_ptr failure;
    std::optional<py::error_already_set> interrupted;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            try {
                body(cancel);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, kSignalPoll, [&] { return done; })) {
            if (!watch || interrupted) continue;
            lock.unlock();
            {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) interrupted.emplace();  // takes the handler's exception
            }
            if (interrupted) cancel.store(true, std::memory_order_relaxed);
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    if (interrupted) throw std::move(*interrupted);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrune::python
