// A result that cannot be written (a full disk, a name taken by a directory)
// ends the run with exit status 2 and one line naming the file, and never
// leaves a short file under the real name nor a temporary file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using kestrune::testing::TempDir;

struct WriteFault {
    const char* name;
    const char* reason;
    // Prepares the output directory; `limit` runs in the child just before exec.
    void (*prepare)(const std::string& file);
    void (*limit)();
};

// Every write past 1000 bytes fails (a file-size limit with SIGXFSZ ignored),
// as on a full disk: the first text result of each program is larger.
void limitFileSize() {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

const WriteFault kWriteFaults[] = {
    {"disk full", "write failed (File too large)", [](const std::string&) {}, limitFileSize},
    // A directory at a result's name is found before anything is solved or written.
    {"name taken by a directory", "is a directory, not a file the run can replace",
     [](const std::string& file) {
         fs::create_directory(file);
         kestrune::testing::writeBytes(file + "/keep", {'k'});
     },
     [] {}},
};

// The first text result each program writes; both are written before the solver.
struct ProgramWrite {
    const char* program;
    std::vector<std::string> generator;
    std::string exe;
    const char* file;
};

TEST(WriteFaults, EndTheRunNamingTheFile) {
    const ProgramWrite programs[] = {
        {"kestrune45", {KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "1"}, KESTRUNE45_EXE, "aA.txt"},
        {"kestrune20", {KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "1"}, KESTRUNE20_EXE, "xA.txt"},
    };
    for (const ProgramWrite& p : programs) {
        TempDir work;
        const std::string io = work.file("io"), out = work.file("out");
        std::vector<std::string> gen = p.generator;
        gen.push_back(io);
        generate(gen);
        for (const WriteFault& fault : kWriteFaults) {
            SCOPED_TRACE(std::string(p.program) + ": " + fault.name);
            fs::remove_all(out);
            fs::create_directory(out);
            kestrune::testing::writeBytes(out + "/parameter.txt", {'o', 'l', 'd'});
            const std::string file = out + "/" + p.file;
            const Snapshot ioBefore = snapshot(io);
            fault.prepare(file);
            const RunResult r = runProgram({p.exe, "--iofiles", io, "--output", out, "--threads", "2"}, fault.limit);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(file + ": " + fault.reason), std::string::npos) << r.err;
            EXPECT_FALSE(hasSanitizerReport(r.err)) << r.err;
            EXPECT_FALSE(fs::is_regular_file(file));
            // Nothing else replaced or left behind: no panel, no temporary file.
            EXPECT_EQ(differences(ioBefore, snapshot(io)), std::vector<std::string>{});
            for (const auto& e : fs::directory_iterator(out))
                EXPECT_FALSE(kestrune::isTemporaryName(e.path().filename().string())) << e.path();
            EXPECT_EQ(kestrune::testing::readText(out + "/parameter.txt"), "old");
        }
    }
}

// The simulated panels go through saveMatrix: a failed write is an error
// naming the panel's file, and the panel of an earlier run stays as it was.
TEST(WriteFaults, FailedWriteKeepsTheEarlierPanel) {
    TempDir dir;
    const std::string path = dir.file("conssim.fmt");
    const std::vector<double> earlier = {1, 2, 3}, now(5000, 7.0);
    kestrune::saveMatrix(path, 3, 1, earlier.data());
    const Bytes before = kestrune::testing::readBytes(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        limitFileSize();
        try {
            kestrune::saveMatrix(path, 5000, 1, now.data());
        } catch (const kestrune::FileError& e) {
            ::_exit(e.path() == path && std::string(e.what()).find("write failed") != std::string::npos ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(kestrune::testing::readBytes(path), before);
    EXPECT_EQ(snapshot(dir.path()).size(), 1u);
}

}  // namespace
