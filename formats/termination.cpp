#include "formats/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "formats/output_stage.h"

namespace kestrune {

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

const char* gProgram = "kestrune";
const char* gExitReason = "ended unexpectedly";
std::atomic<int> gDeferring{0};  // commits in their renames
std::atomic<int> gPending{0};    // a signal that arrived meanwhile
std::atomic<bool> gNormalExit{false};

void writeAll(const char* s) noexcept {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(2, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

[[noreturn]] void stopNow(int sig) noexcept {
    // Handlers can run on several threads at once: the first one ends the process.
    static std::atomic<bool> stopping{false};
    if (stopping.exchange(true))
        for (;;) ::pause();
    removeAllTemporariesNow();
    writeAll(gProgram);
    writeAll(": stopped by ");
    writeAll(signalName(sig));
    writeAll("\n");
    ::_exit(128 + sig);
}

void onSignal(int sig) {
    if (gDeferring.load() > 0) {
        gPending.store(sig);
        // The bracket may have closed between the test and the store.
        if (gDeferring.load() == 0 && gPending.exchange(0) != 0) stopNow(sig);
        return;
    }
    stopNow(sig);
}

void onExit() {
    removeAllTemporariesNow();  // none are left on a normal exit, but a temporary file never outlives its run
    if (gNormalExit.load()) return;
    writeAll(gProgram);
    writeAll(": ");
    writeAll(gExitReason);
    writeAll("\n");
    ::_exit(kResourceStatus);
}

}  // namespace

const char* signalName(int sig) noexcept {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        case SIGXFSZ: return "SIGXFSZ";
        default: return "a signal";
    }
}

void installTermination(const char* program, const char* unexpectedExitReason) {
    gProgram = program;
    gExitReason = unexpectedExitReason;
    gNormalExit.store(false);
    for (int sig : kHandled) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        ::sigemptyset(&sa.sa_mask);
        for (int other : kHandled) ::sigaddset(&sa.sa_mask, other);  // one handler at a time
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
    std::atexit(onExit);
}

void markNormalExit() noexcept { gNormalExit.store(true); }

SignalDeferral::SignalDeferral() noexcept { gDeferring.fetch_add(1); }

SignalDeferral::~SignalDeferral() {
    if (gDeferring.fetch_sub(1) == 1) {
        const int sig = gPending.exchange(0);
        if (sig != 0) stopNow(sig);
    }
}

}  // namespace kestrune
