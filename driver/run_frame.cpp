/*
 * Carries a program run from its options to its exit status: solver names, the thread check, the
 * process clock, the progress display and the reporting of errors. ProgressDisplay hands out
 * callbacks that share one lineShown_ flag, through which messages and warnings wipe the in-place
 * line before they print. runGuarded wraps the program body and sends whatever escapes it through
 * failureOf and reportFailure.
 */
#include "driver/run_frame.h"

#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <iterator>
#include <cstdarg>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "formats/termination.h"

namespace kestrune {

namespace {

// Set during static initialization, before main. The steady clock keeps elapsed times right when
// the system time is changed.
const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

// (The OpenMP runtime itself ends the process with exit(1) when it cannot
// create a thread; the exit guard of formats/termination.h turns that into the
// resource status.)
void startThreads() {
    // Reads the current OpenMP setting, so the run's thread count must be set before this call.
    const int n = omp_get_max_threads();
    std::vector<std::thread> started;
    try {
        for (int i = 1; i < n; ++i) started.emplace_back([] {});
    } catch (const std::system_error& e) {
        // The calling thread counts as one: with 4 started, the message says 5.
        const int made = static_cast<int>(started.size()) + 1;
        // Destroying a std::thread that has not been joined would terminate the process, so they
        // are joined before the throw.
        for (std::thread& t : started) t.join();
        throw ResourceError("cannot start " + std::to_string(n) + " threads, only " + std::to_string(made) + " (" +
                            std::strerror(e.code().value()) + "); try a smaller --threads");
    }
    for (std::thread& t : started) t.join();
#pragma omp parallel
    {
    }
}

const char* solverName(SolverKind kind) {
    switch (kind) {
        case SolverKind::continuous: return "continuous";
        case SolverKind::egm: return "egm";
        // Leaves the switch for the final return, which also answers for a value outside the enum.
        case SolverKind::exact: break;
    }
    return "exact";
}

bool parseSolverName(const std::string& name, SolverKind& kind) {
    // Compares with solverName's own spelling, case included, so the two cannot drift apart; kind
    // keeps its value when nothing matches.
    for (SolverKind k : kSolverKinds)
        if (name == solverName(k)) {
            kind = k;
            return true;
        }
    return false;
}

std::string solverNameList(const char* quote) {
    std::string list;
    constexpr std::size_t n = std::size(kSolverKinds);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) list += i + 1 == n ? " or " : ", ";
        list += std::string(quote) + solverName(kSolverKinds[i]) + quote;
    }
    return list;
}

std::string solverEchoLine(SolverKind kind) {
    if (kind == SolverKind::exact) return "";
    return std::string("solver: ") + solverName(kind) + "\n";
}

long long processMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 kProcessStart)
        .count();
}

std::string elapsedMessage(long long ms) {
    // 125999 ms gives 125 whole seconds, shown as 2 minutes 5 seconds.
    const long long secondsTotal = ms / 1000;
    const int minutes = static_cast<int>(secondsTotal / 60);
    const int seconds = static_cast<int>(secondsTotal % 60);
    char buf[128];
    std::snprintf(buf, sizeof buf, "This program ends in %5d minutes %5d seconds \n ", minutes, seconds);
    return buf;
}

namespace {

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressDisplay::ProgressDisplay(const char* program, bool enabled, bool inPlace)
    : program_(program), enabled_(enabled), inPlace_(inPlace) {}

ProgressDisplay::~ProgressDisplay() { finish(); }

std::string ProgressDisplay::inPlaceLine(const char* program, const ProgressEvent& e, double phaseSeconds,
                                         long long phaseDone) {
    std::string line = std::string(program) + ": " + std::string(e.phase);
    char buf[96];
    if (e.total == kUnknownTotal)
        std::snprintf(buf, sizeof buf, ", %lld done", e.done);
    else
        std::snprintf(buf, sizeof buf, ", %lld of %lld", e.done, e.total);
    line += buf;
    if (!e.detail.empty()) line += ", " + std::string(e.detail);
    // Guards both divisions below: the first event of a phase has no units done yet, so it shows
    // neither rate nor time left.
    const bool timed = phaseDone > 0 && phaseSeconds > 0;
    if (timed && !e.unit.empty()) {
        std::snprintf(buf, sizeof buf, ", %.2f s per ", phaseSeconds / static_cast<double>(phaseDone));
        line += buf + std::string(e.unit);
    }
    // Must come before the next test: kUnknownTotal is -1, so any count from 0 up would pass as
    // done.
    if (e.total == kUnknownTotal) return line;
    if (e.done >= e.total) {
        line += ", done";
    } else if (timed) {
        // The phase's average pace applied to what remains: 10 units in 20 s with 30 to go is 60
        // s, shown as 1:00. Minutes are not turned into hours.
        const long long left =
            static_cast<long long>(phaseSeconds / static_cast<double>(phaseDone) * (e.total - e.done) + 0.5);
        std::snprintf(buf, sizeof buf, ", %lld:%02lld left", left / 60, left % 60);
        line += buf;
    }
    return line;
}

void ProgressDisplay::show(const ProgressEvent& e) {
    // Pushes out earlier messages first, so that the two streams keep their order on a shared
    // terminal.
    std::fflush(stdout);
    if (!inPlace_) {
        std::fwrite(e.line.data(), 1, e.line.size(), stderr);
    } else {
        const double now = secondsNow();
        // The count at this first event is the baseline: a phase that opens at 5 and now stands at
        // 8 has done 3 units in the time measured. Two runs of the same phase name in a row count
        // as one phase.
        if (e.phase != phase_) {  // timed from its first event
            phase_ = std::string(e.phase);
            phaseStart_ = now;
            doneAtPhaseStart_ = e.done;
        }
        const std::string line = inPlaceLine(program_.c_str(), e, now - phaseStart_, e.done - doneAtPhaseStart_);
        // Returns to the first column and erases to the line's end, so a shorter line leaves
        // nothing of a longer one behind. No newline is written; finish adds it.
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        lineShown_ = true;
    }
    std::fflush(stderr);
}

void ProgressDisplay::clear() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

ProgressFn ProgressDisplay::progressFn() {
    if (!enabled_) return {};
    // The callbacks hold this, so the display must outlive every run that was given them.
    return [this](const ProgressEvent& e) { show(e); };
}

MessageFn ProgressDisplay::messageFn() {
    return [this](std::string_view text) {
        clear();
        std::fwrite(text.data(), 1, text.size(), stdout);
    };
}

WarningFn ProgressDisplay::warningFn() {
    return [this](std::string_view line) {
        clear();
        std::fwrite(line.data(), 1, line.size(), stderr);
    };
}

// Unlike clear, keeps the last line visible and moves below it. Resetting lineShown_ makes a
// second call, such as the destructor's, do nothing.
void ProgressDisplay::finish() {
    if (lineShown_) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        lineShown_ = false;
    }
}

// The pointer must not be null. Handlers are tried in order, so the particular types stand before
// std::exception; the last two keep the default status 2. RunCancelled ends as status 2 with "run
// cancelled", and a PeerFailure, which has no base class, would become "unknown error".
Failure failureOf(const std::exception_ptr& error) {
    Failure f;
    try {
        std::rethrow_exception(error);
    } catch (const RunExit& e) {
        f.exit = true;
        f.status = e.status;
        f.stdoutText = e.what();
    } catch (const ResourceError& e) {
        f.status = kResourceStatus;
        f.message = e.what();
    } catch (const std::bad_alloc&) {
        f.status = kResourceStatus;
        f.message = "out of memory";
    } catch (const std::exception& e) {
        f.message = e.what();
    } catch (...) {
        f.message = "unknown error";
    }
    return f;
}

std::string failureLine(const Failure& failure) {
    std::string line = failure.exit ? failure.stdoutText : failure.message;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

void reportFailure(const char* program, const Failure& failure) {
    if (failure.exit) {
        // Printed as it stands, so a RunExit's text must bring its own newline.
        std::fputs(failure.stdoutText.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, failure.message.c_str());
}

int runGuarded(const char* program, const std::function<int()>& body) {
    int status = 0;
    try {
        status = body();
    } catch (...) {
        const Failure f = failureOf(std::current_exception());
        reportFailure(program, f);
        status = f.status;
    }
    // Reached after success and after a reported failure alike, so both count as the program's own
    // exit.
    markNormalExit();
    return status;
}

}  // namespace kestrune
