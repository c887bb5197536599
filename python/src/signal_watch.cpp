#include "python/src/signal_watch.h"

#include <pybind11/pybind11.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// A thread that runs one job after another. Runs go on threads that outlive
// them: the OpenMP team a thread starts in its first run serves all its later
// runs, where a new thread per run would start a team and tear it down each
// time (milliseconds a call, which a Python loop over runs pays every time).
class RunThread {
public:
    RunThread() : thread_([this] { serve(); }) {}

    // Starts `job` on this thread; `done` is called on it when the job has
    // returned (the job catches its own exceptions).
    void start(std::function<void()> job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        job_ = std::move(job);
        wake_.notify_one();
    }

private:
    void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return static_cast<bool>(job_); });
                job = std::move(job_);
                job_ = nullptr;
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;
    std::thread thread_;
};

// The idle run threads of the process; a call takes one (or starts one, when
// all are busy with the runs of other Python threads) and gives it back. The
// threads live as long as the process: they are never destroyed (a joinable
// thread's destructor would end the process at exit). A forked child has none
// of its parent's threads, so it starts its own.
class RunThreads {
public:
    RunThread* take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (owner_ != getpid()) {
            idle_.clear();  // the parent's: not running in this process (left, not destroyed)
            owner_ = getpid();
        }
        if (idle_.empty()) return new RunThread;
        RunThread* t = idle_.back();
        idle_.pop_back();
        return t;
    }

    void giveBack(RunThread* t) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(t);
    }

private:
    std::mutex mutex_;
    pid_t owner_ = getpid();
    std::vector<RunThread*> idle_;
};

RunThreads& runThreads() {
    static RunThreads* threads = new RunThreads;  // never destroyed, as its threads
    return *threads;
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
        RunThread* worker = runThreads().take();
        worker->start([&] {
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
        if (!watch) finished.wait(lock, [&] { return done; });
        while (!finished.wait_for(lock, kSignalPoll, [&] { return done; })) {
            if (interrupted) continue;
            lock.unlock();
            {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0) interrupted.emplace();  // takes the handler's exception
            }
            if (interrupted) cancel.store(true, std::memory_order_relaxed);
            lock.lock();
        }
        lock.unlock();
        runThreads().giveBack(worker);
    }
    if (interrupted) throw std::move(*interrupted);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrune::python
