#include "shell/tool_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/termination.h"

namespace kestrune {

namespace {

constexpr const char* kToolExitReason = "ended unexpectedly; no output replaced";

}  // namespace

int runTool(const char* program, const std::function<int()>& body) {
    installTermination(program, kToolExitReason);
    return finishStandardOutput(program, runGuarded(program, body));
}

void checkStandardOutput() {
    // A write that failed earlier left its reason in errno, unless a later
    // call failed too: the reason is the last failure's.
    const int earlier = errno;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = flushed ? earlier : errno;
    if (flushed && !std::ferror(stdout)) return;
    if (err == 0) throw FileError("standard output", "write failed");
    throw FileError("standard output", errnoReason("write failed", err));
}

int finishStandardOutput(const char* program, int status) {
    try {
        checkStandardOutput();
    } catch (const FileError& e) {
        // A tool that failed has said why already, in its one line.
        if (status != 0) return status;
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return kStandardOutputStatus;
    }
    return status;
}

}  // namespace kestrune
