// Faults and attacks against a run's outputs: links planted at every name a
// run could use, a full disk, a directory at an output name, a read-only input
// directory, inputs that are not files, signals at a few points of the run and
// a run killed outright followed by a second run. Every row checks the exit
// status and the one line on standard error, that no earlier result was
// replaced (both directories compared file by file) and that no temporary file
// was left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "formats/termination.h"
#include "kestrune20/output_names.h"
#include "kestrune45/output_names.h"
#include "tests/common/test_dir.h"
#include "tests/faults/output_checks.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;
using kestrune::testing::writeText;

// ------------------------------------------------------------ one program

struct ProgramUnderTest {
    const char* name;
    std::string exe;
    std::vector<std::string> generator;  // the input directory is appended
    std::vector<std::string> textFiles, panelFiles;
};

ProgramUnderTest k20() {
    return {"kestrune20", KESTRUNE20_EXE, {KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "1"},
            kestrune20::textFileNames(true), kestrune20::panelFileNames()};
}

ProgramUnderTest k45() {
    return {"kestrune45", KESTRUNE45_EXE, {KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "1"},
            kestrune45::textFileNames(true), kestrune45::panelFileNames()};
}

// A valid input set, and an earlier run's results at every output name (text
// files in out, panels in io), so that anything replaced shows.
struct Workspace {
    TempDir root;
    std::string io = root.file("io"), out = root.file("out");
    explicit Workspace(const ProgramUnderTest& p) {
        std::vector<std::string> gen = p.generator;
        gen.push_back(io);
        generate(gen);
        fs::create_directory(out);
        for (const std::string& n : p.textFiles) writeText(out + "/" + n, "earlier " + n);
        for (const std::string& n : p.panelFiles) writeText(io + "/" + n, "earlier " + n);
    }
    std::vector<std::string> args(const ProgramUnderTest& p) const {
        return {p.exe, "--iofiles", io, "--output", out, "--threads", "2"};
    }
};

// ------------------------------------------------------------ the checks

// The run's one line, and nothing of it left or replaced in either directory.
void expectNothingChanged(const Workspace& w, const Snapshot& io, const Snapshot& out, const RunResult& r) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(hasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(differences(io, contents(w.io)), std::vector<std::string>{});
    EXPECT_EQ(differences(out, contents(w.out)), std::vector<std::string>{});
    EXPECT_FALSE(hasTemporary(w.io));
    EXPECT_FALSE(hasTemporary(w.out));
}

struct Fault {
    const char* name;
    // Sets up the fault; returns false (with a reason) when this machine cannot have it.
    std::function<std::optional<std::string>(Workspace&, std::vector<std::unique_ptr<Tmpfs>>&)> prepare;
    std::function<void()> beforeExec;  // in the child, just before exec
    int status;
    // The expected line without the program's name, given the workspace.
    std::function<std::string(const Workspace&)> message;
};

// Every write past 1000 bytes fails; the first result of each program is larger.
void limitFileSize(bool ignoreSignal) {
    if (ignoreSignal) ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

std::vector<Fault> refusedRuns(const ProgramUnderTest& p) {
    const std::string lateText = p.textFiles.back(), latePanel = p.panelFiles.back();
    std::vector<Fault> rows = {
        {"a directory at a text result written after the solve",
         [=](Workspace& w, auto&) -> std::optional<std::string> {
             fs::remove(w.out + "/" + lateText);
             fs::create_directory(w.out + "/" + lateText);
             writeText(w.out + "/" + lateText + "/keep", "k");
             return std::nullopt;
         },
         {}, 2,
         [=](const Workspace& w) {
             return w.out + "/" + lateText + ": is a directory, not a file the run can replace";
         }},
        {"a directory at a panel's name",
         [=](Workspace& w, auto&) -> std::optional<std::string> {
             fs::remove(w.io + "/" + latePanel);
             fs::create_directory(w.io + "/" + latePanel);
             return std::nullopt;
         },
         {}, 2,
         [=](const Workspace& w) {
             return w.io + "/" + latePanel + ": is a directory, not a file the run can replace";
         }},
        {"a read-only input directory",
         [](Workspace& w, auto& mounts) -> std::optional<std::string> {
             if (::geteuid() != 0) {
                 fs::permissions(w.io, fs::perms::owner_read | fs::perms::owner_exec);
                 return std::nullopt;
             }
             // Root writes anywhere the file system allows: a read-only mount.
             const std::string copy = w.root.file("io-copy");
             fs::copy(w.io, copy);
             auto m = std::make_unique<Tmpfs>(w.io, "size=16m");
             if (!m->mounted()) return "cannot mount a tmpfs here";
             fs::copy(copy, w.io);
             if (!m->makeReadOnly()) return "cannot remount the tmpfs read-only";
             mounts.push_back(std::move(m));
             return std::nullopt;
         },
         {}, 2,
         [](const Workspace& w) {
             return w.io + ": cannot create files in this directory (" +
                    (::geteuid() == 0 ? "Read-only file system" : "Permission denied") + ")";
         }},
        {"a FIFO as an input file",
         [](Workspace& w, auto&) -> std::optional<std::string> {
             fs::remove(w.io + "/prefvec.fmt");
             if (::mkfifo((w.io + "/prefvec.fmt").c_str(), 0600) != 0) return "mkfifo failed";
             return std::nullopt;
         },
         {}, 2, [](const Workspace& w) { return w.io + "/prefvec.fmt: is a FIFO (named pipe), not a matrix file"; }},
        {"a link to a device as an input file",
         [](Workspace& w, auto&) -> std::optional<std::string> {
             fs::remove(w.io + "/xicdfsim.fmt");
             fs::create_symlink("/dev/zero", w.io + "/xicdfsim.fmt");
             return std::nullopt;
         },
         {}, 2, [](const Workspace& w) { return w.io + "/xicdfsim.fmt: is a device, not a matrix file"; }},
        {"an impossible header on a large sparse file",
         [](Workspace& w, auto&) -> std::optional<std::string> {
             const std::string path = w.io + "/epscdfsim.fmt";
             Bytes b = kestrune::testing::readBytes(path);
             const int32_t dims = 2, rows = 1 << 29, cols = 2;
             std::memcpy(&b[60], &dims, 4);
             std::memcpy(&b[128], &rows, 4);
             std::memcpy(&b[132], &cols, 4);
             writeBytes(path, b);
             fs::resize_file(path, (2ULL << 30) + 136);
             return std::nullopt;
         },
         {}, 2,
         [](const Workspace& w) {
             return w.io + "/epscdfsim.fmt: header promises 1073741824 values (536870912 x 2), file holds 268435456";
         }},
        {"an age no int holds",
         [](Workspace& w, auto&) -> std::optional<std::string> {
             kestrune::Matrix m = kestrune::loadMatrix(w.io + "/agevec.fmt");
             m.data[0] = 1e300;
             kestrune::saveMatrix(w.io + "/agevec.fmt", m.rows, m.cols, m.data.data());
             return std::nullopt;
         },
         {}, 2,
         [](const Workspace& w) {
             return w.io + "/agevec.fmt: element 0 (ageMin) is 1e+300, not a whole number an int can hold";
         }},
        {"a full disk",
         [=](Workspace& w, auto& mounts) -> std::optional<std::string> {
             // Room for the earlier results and two pages more: the first new
             // results fill it, long before the solve.
             const long page = ::sysconf(_SC_PAGESIZE);
             const std::string size = "size=" + std::to_string((p.textFiles.size() + 2) * page);
             auto m = std::make_unique<Tmpfs>(w.out, size.c_str());
             if (!m->mounted()) return std::nullopt;  // the file-size row stands in for it
             for (const std::string& n : p.textFiles) writeText(w.out + "/" + n, "earlier " + n);
             mounts.push_back(std::move(m));
             return std::nullopt;
         },
         {}, 2, {}},
        {"writes beyond the file-size limit (SIGXFSZ ignored)", {}, [] { limitFileSize(true); }, 2, {}},
        {"SIGXFSZ", {}, [] { limitFileSize(false); }, 128 + SIGXFSZ, {}},
    };
    return rows;
}

void runRefusedRows(const ProgramUnderTest& p, const std::vector<std::string>& only = {}) {
    for (const Fault& f : refusedRuns(p)) {
        if (!only.empty() && std::find(only.begin(), only.end(), f.name) == only.end()) continue;
        SCOPED_TRACE(std::string(p.name) + ": " + f.name);
        Workspace w(p);
        std::vector<std::unique_ptr<Tmpfs>> mounts;
        if (f.prepare)
            if (const auto skip = f.prepare(w, mounts)) {
                std::printf("skipped (%s)\n", skip->c_str());
                continue;
            }
        const bool fullDisk = !mounts.empty() && std::string(f.name) == "a full disk";
        if (std::string(f.name) == "a full disk" && !fullDisk) continue;  // the file-size row stands in for it
        const Snapshot io = contents(w.io), out = contents(w.out);
        Running run;
        start(run, w.args(p), f.beforeExec);
        const RunResult r = finish(run);
        EXPECT_EQ(r.status, f.status) << r.err;
        const std::string prefix = std::string(p.name) + ": ";
        if (f.message) {
            EXPECT_EQ(r.err, prefix + f.message(w) + "\n");
        } else if (f.status == 2) {
            const char* reason = fullDisk ? "write failed (No space left on device)" : "write failed (File too large)";
            EXPECT_EQ(r.err.rfind(prefix + w.out + "/", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, prefix + "stopped by SIGXFSZ\n");
        }
        expectNothingChanged(w, io, out, r);
    }
}

// Signals at a few points of a run: as soon as its first temporary file
// exists (before the solve), and a little later (in the solve).
struct SignalPoint {
    int sig;
    const char* when;
};

void runSignalRows(const ProgramUnderTest& p, const std::vector<SignalPoint>& points) {
    for (const SignalPoint& s : points) {
        SCOPED_TRACE(std::string(p.name) + ": " + kestrune::signalName(s.sig) + " " + s.when);
        Workspace w(p);
        const Snapshot io = contents(w.io), out = contents(w.out);
        Running run;
        start(run, w.args(p));
        ASSERT_TRUE(waitFor(run, [&] { return hasTemporary(w.out); })) << "the run ended before the point";
        if (std::string(s.when) == "a little later") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(run.pid, s.sig);
        const RunResult r = finish(run);
        EXPECT_EQ(r.status, 128 + s.sig) << r.err;
        EXPECT_EQ(r.err, std::string(p.name) + ": stopped by " + kestrune::signalName(s.sig) + "\n");
        expectNothingChanged(w, io, out, r);
    }
}

TEST(OutputSafety, Kestrune20RefusedRunsLeaveEverythingAsItWas) { runRefusedRows(k20()); }

TEST(OutputSafety, Kestrune20SignalsRemoveTheTemporaryFiles) {
    runSignalRows(k20(), {{SIGTERM, "with temporary files"},
                          {SIGHUP, "with temporary files"},
                          {SIGPIPE, "with temporary files"},
                          {SIGINT, "a little later"}});
}

// kestrune45 always solves its 8.4 million states: only rows that end before
// the solve.
TEST(OutputSafety, Kestrune45RefusedAndStoppedRunsLeaveEverythingAsItWas) {
    runRefusedRows(k45(), {"a directory at a text result written after the solve", "a read-only input directory",
                           "an age no int holds", "a full disk"});
    runSignalRows(k45(), {{SIGTERM, "with temporary files"}});
}

// A run killed outright leaves its temporary files; the next run removes them,
// and writes through none of the links planted at every name it could use.
TEST(OutputSafety, AfterSigkillTheNextRunCleansUpAndFollowsNoPlantedLink) {
    const ProgramUnderTest p = k20();
    Workspace w(p);
    {
        Running killed;
        start(killed, w.args(p));
        // Two at once: the directory check's single probe file comes and goes
        // before the run's own outputs, which stay until the commit.
        ASSERT_TRUE(waitFor(killed, [&] { return countTemporary(w.out) >= 2; }));
        ::kill(killed.pid, SIGKILL);
        EXPECT_EQ(finish(killed).status, -SIGKILL);
        EXPECT_TRUE(hasTemporary(w.out));  // what SIGKILL leaves
    }
    // Links at every real name and at the temporary and probe names earlier
    // versions used (predictable from the process id), each to a victim file.
    const std::string victims = w.root.file("victims");
    fs::create_directory(victims);
    std::vector<std::pair<std::string, std::string>> names;  // directory, name
    for (const std::string& n : p.textFiles) names.push_back({w.out, n});
    for (const std::string& n : p.panelFiles) names.push_back({w.io, n});
    int k = 0;
    for (const auto& [dir, n] : names) {
        const std::string victim = victims + "/" + std::to_string(k++);
        writeText(victim, "victim");
        fs::remove(dir + "/" + n);
        fs::create_symlink(victim, dir + "/" + n);
    }
    const auto plantAtPid = [&] {
        const std::string pid = std::to_string(::getpid());
        int j = 0;
        for (const auto& [dir, n] : names) {
            const std::string victim = victims + "/" + std::to_string(j++);
            ::symlink(victim.c_str(), (dir + "/" + n + ".tmp." + pid).c_str());
        }
        ::symlink((victims + "/0").c_str(), (w.io + "/.kestrune20-probe." + pid).c_str());
    };
    Running second;
    start(second, w.args(p), plantAtPid);
    const RunResult r = finish(second);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(hasTemporary(w.io));
    EXPECT_FALSE(hasTemporary(w.out));
    for (const auto& [dir, n] : names) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + n))) << n;
        EXPECT_NE(readText(dir + "/" + n), "victim") << n;
    }
    for (int j = 0; j < k; ++j) EXPECT_EQ(readText(victims + "/" + std::to_string(j)), "victim") << j;
}

}  // namespace
