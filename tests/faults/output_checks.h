// What the output-safety tests of the programs and the tools share: a
// directory's contents as they can be compared, its temporary files, a
// program running in the background, and a small tmpfs (a full disk).
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formats/output_stage.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace faults {

// Every entry of dir with its bytes; a large file (the sparse one) by its size
// and modification time, links by their target.
inline Snapshot contents(const std::string& dir) {
    Snapshot s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string summary;
        if (S_ISLNK(st.st_mode))
            summary = "link to " + std::filesystem::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode) && st.st_size > (1 << 24))
            summary = "size " + std::to_string(st.st_size) + ", modified " + std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec);
        else if (S_ISREG(st.st_mode)) {
            s[name] = kestrune::testing::readBytes(e.path().string());
            continue;
        } else
            summary = "mode " + std::to_string(st.st_mode);
        s[name] = Bytes(summary.begin(), summary.end());
    }
    return s;
}

inline int countTemporary(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (kestrune::isTemporaryName(e.path().filename().string())) ++n;
    return n;
}

inline bool hasTemporary(const std::string& dir) { return countTemporary(dir) > 0; }

struct Running {
    pid_t pid = -1;
    kestrune::testing::TempDir capture;
    std::string outPath = capture.file("out"), errPath = capture.file("err");
};

inline void start(Running& r, const std::vector<std::string>& argv, const std::function<void()>& beforeExec = {}) {
    r.pid = startProgram(argv, r.outPath, r.errPath, beforeExec);
}

// Waits for the end of the program; a program that hangs is killed after a
// few minutes and reported with status -2, one killed by a signal with -signal.
inline RunResult finish(Running& r) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (::waitpid(r.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(r.pid, SIGKILL);
            ::waitpid(r.pid, &status, 0);
            return {-2, kestrune::testing::readText(r.outPath), kestrune::testing::readText(r.errPath)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    RunResult res;
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    res.out = kestrune::testing::readText(r.outPath);
    res.err = kestrune::testing::readText(r.errPath);
    return res;
}

// Waits until `ready` holds while the program runs; false when it ended first.
inline bool waitFor(Running& r, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A tmpfs at `dir` (root only); unmounted at the end of the scope.
class Tmpfs {
public:
    Tmpfs(const std::string& dir, const char* options) : dir_(dir) {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
    }
    ~Tmpfs() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() { return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string dir_;
    bool mounted_ = false;
};

}  // namespace faults
