// The tools under faults and attacks, as the programs are tested in
// tests/faults/output_safety_test.cpp: a directory with links planted at
// every name a tool could use and a stale temporary file, a full disk, a
// signal in the middle of the writing, an output that names one of the tool's
// own inputs; then the reader rules (files that are no regular files, panels
// of another size, values make refuses) and a standard output that cannot be
// written. Every refused case checks the status and the one line on standard
// error, that nothing was replaced and that no temporary file was left.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "formats/json_reader.h"
#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "formats/sha256.h"
#include "tests/common/test_dir.h"
#include "tests/faults/output_checks.h"
#include "tests/faults/run_program.h"
#include "formats/export/run_panels.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;

// ------------------------------------------------------------ fixtures

void save(const std::string& path, const std::vector<double>& v) {
    kestrune::saveMatrix(path, static_cast<int32_t>(v.size()), 1, v.data());
}

// A finished run of `program` with numSim people over numSimPeriods: every
// person a man alive throughout, every panel of the right size.
void writeFinishedRun(const std::string& dir, const std::string& program, int numSim, int numSimPeriods) {
    fs::create_directories(dir);
    const std::size_t cells = static_cast<std::size_t>(numSimPeriods + 1) * numSim;
    save(dir + "/simvec.fmt", {double(numSim), double(numSimPeriods)});
    save(dir + "/pisim96.fmt", std::vector<double>(numSim, 0.5));
    save(dir + "/agesim96.fmt", std::vector<double>(numSim, 70));
    save(dir + "/mstatsim.fmt", std::vector<double>(cells, 1));
    save(dir + "/healsimh.fmt", std::vector<double>(cells, 0));
    save(dir + "/healsimw.fmt", std::vector<double>(cells, 0));
    for (const auto& p : kestrune::modelDescription(program).panels)
        save(dir + "/" + p.file, std::vector<double>(cells, 1234.5));
}

std::vector<std::string> setNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// One tool writing into one directory, with an earlier version of every
// output in place (so that anything replaced shows).
struct Work {
    TempDir root;
    std::vector<std::string> argv;
    std::string outDir;                // where the outputs go
    std::vector<std::string> outputs;  // their names
    std::vector<std::string> inputDirs;  // compared too: nothing there may change
    int status = 0;                    // of a run that succeeds
};

struct ToolUnderTest {
    const char* name;
    const char* program;  // as standard error names it
    bool large;           // can be made to write long enough for a signal to arrive mid-write
    // Fills the inputs into w.root (a large set when `large`) and sets the
    // command line; the earlier outputs are written into `outDir`, which
    // exists (it may be a mount).
    std::function<void(Work& w, bool large)> inputs;
    std::function<void(Work& w)> earlierOutputs;
};

// A large run or set: long enough to write that a signal sent when its third
// temporary file appears arrives well before the commit.
constexpr int kLargeSample = 30000;
constexpr const char* kLargeSet = "100000";  // people, over kLargeSetPeriods
constexpr const char* kLargeSetPeriods = "10";

std::vector<ToolUnderTest> tools() {
    auto exportTool = [](const char* format) {
        return [format](Work& w, bool large) {
            writeFinishedRun(w.root.file("io"), "kestrune45", large ? kLargeSample : 40, large ? 5 : 2);
            const std::string name = std::string("run.") + (std::string(format) == "csv" ? "csv" : "h5");
            w.argv = {KESTRUNE_EXPORT_EXE, "--iofiles", w.root.file("io"), "--format", format,
                      "--output", w.outDir + "/" + name};
            w.outputs = {name};
            w.inputDirs = {w.root.file("io")};
        };
    };
    auto earlier = [](Work& w) {
        for (const std::string& n : w.outputs) writeText(w.outDir + "/" + n, "earlier " + n);
    };
    // An earlier version of every file of a set the generator writes.
    auto earlierSet = [earlier](const std::vector<std::string>& generator) {
        return [generator, earlier](Work& w) {
            std::vector<std::string> g = generator;
            g.push_back(w.root.file("names"));
            generate(g);
            w.outputs = setNames(w.root.file("names"));
            earlier(w);
        };
    };
    auto demo = [](const char* exe, const char* sizeOption) {
        return [=](Work& w, bool large) {
            w.argv = {exe, sizeOption, large ? kLargeSet : "6", "--periods", large ? kLargeSetPeriods : "2", w.outDir};
        };
    };
    return {
        {"kestrune-export --format csv", "kestrune-export", true, exportTool("csv"), earlier},
        {"kestrune-export --format hdf5", "kestrune-export", true, exportTool("hdf5"), earlier},
        {"kestrune-inputs make", "kestrune-inputs", true,
         [](Work& w, bool large) {
             // The sample of a demo set by path, everything else inline.
             generate({KESTRUNE45_DEMO_EXE, "--sample", large ? kLargeSet : "6", "--periods",
                       large ? kLargeSetPeriods : "2", w.root.file("source")});
             const RunResult d = runProgram({KESTRUNE_INPUTS_EXE, "describe", "--inline", w.root.file("source")});
             ASSERT_EQ(d.status, 0) << d.err;
             writeText(w.root.file("set.toml"), d.out);
             w.argv = {KESTRUNE_INPUTS_EXE, "make", w.root.file("set.toml"), w.outDir};
             w.inputDirs = {w.root.file("source")};
         },
         earlierSet({KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "2"})},
        {"kestrune45-demo-inputs", "kestrune45-demo-inputs", true, demo(KESTRUNE45_DEMO_EXE, "--sample"),
         earlierSet({KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "2"})},
        {"kestrune20-demo-inputs", "kestrune20-demo-inputs", true, demo(KESTRUNE20_DEMO_EXE, "--people"),
         earlierSet({KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "2"})},
        {"kestrune-fmt from-csv", "kestrune-fmt", false,
         [](Work& w, bool) {
             std::string csv;
             for (int i = 0; i < 2000; ++i) csv += std::to_string(i) + ",0.5\n";
             writeText(w.root.file("in.csv"), csv);
             w.argv = {KESTRUNE_FMT_EXE, "from-csv", w.root.file("in.csv"), w.outDir + "/out.fmt"};
             w.outputs = {"out.fmt"};
         },
         earlier},
        {"kestrune-batch --status", "kestrune-batch", false,
         [](Work& w, bool) {
             // One run that fails at once: the batch's status 1, and its status file.
             std::string runs;
             for (int i = 0; i < 60; ++i)
                 runs += "[[run]]\nprogram = \"kestrune20\"\niofiles = \"none" + std::to_string(i) +
                         "\"\noutput = \"out" + std::to_string(i) + "\"\n";
             writeText(w.root.file("runs.toml"), runs);
             w.argv = {KESTRUNE_BATCH_EXE, w.root.file("runs.toml"), "--status", w.outDir + "/status.csv"};
             w.outputs = {"status.csv"};
             w.status = 1;
         },
         earlier},
    };
}

// The workspace of one row: the output directory made (or mounted) by
// `mount`, inputs, earlier outputs.
struct Row {
    std::unique_ptr<Work> w = std::make_unique<Work>();
    std::unique_ptr<Tmpfs> mount;
    Snapshot out;
    std::vector<Snapshot> in;
};

Row prepare(const ToolUnderTest& t, bool large, const std::function<std::unique_ptr<Tmpfs>(const std::string&)>& mount = {}) {
    Row r;
    r.w->outDir = r.w->root.file("out");
    fs::create_directory(r.w->outDir);
    t.inputs(*r.w, large);
    if (mount) r.mount = mount(r.w->outDir);
    t.earlierOutputs(*r.w);
    r.out = contents(r.w->outDir);
    for (const std::string& d : r.w->inputDirs) r.in.push_back(contents(d));
    return r;
}

// The one line, and nothing replaced or left in any directory.
void expectNothingChanged(const Row& row, const RunResult& r) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(differences(row.out, contents(row.w->outDir)), std::vector<std::string>{});
    for (std::size_t k = 0; k < row.in.size(); ++k)
        EXPECT_EQ(differences(row.in[k], contents(row.w->inputDirs[k])), std::vector<std::string>{});
    EXPECT_FALSE(hasTemporary(row.w->outDir));
}

// ------------------------------------------------------------ writing

// Links at every output name and at the predictable temporary names earlier
// versions used (the export's ".<name>.kestrune-export-<pid>"), each to a
// victim file, and a stale temporary file of a killed run: the tool writes
// through none of the links, replaces each by its output and sweeps the
// stale file.
TEST(ToolSafety, PlantedLinksAreReplacedNeverFollowedAndStaleFilesSwept) {
    for (const ToolUnderTest& t : tools()) {
        SCOPED_TRACE(t.name);
        Row row = prepare(t, false);
        Work& w = *row.w;
        const std::string victims = w.root.file("victims");
        fs::create_directory(victims);
        for (std::size_t k = 0; k < w.outputs.size(); ++k) {
            writeText(victims + "/" + std::to_string(k), "victim");
            fs::remove(w.outDir + "/" + w.outputs[k]);
            fs::create_symlink(victims + "/" + std::to_string(k), w.outDir + "/" + w.outputs[k]);
        }
        const std::string stale = "." + w.outputs[0] + ".kestrune-00000000000000aa";
        writeText(w.outDir + "/" + stale, "debris of a killed run");
        const auto plantAtPid = [&] {
            const std::string pid = std::to_string(::getpid());
            for (std::size_t k = 0; k < w.outputs.size(); ++k) {
                const std::string victim = victims + "/" + std::to_string(k);
                ::symlink(victim.c_str(), (w.outDir + "/." + w.outputs[k] + ".kestrune-export-" + pid).c_str());
                ::symlink(victim.c_str(), (w.outDir + "/" + w.outputs[k] + ".tmp." + pid).c_str());
            }
        };
        Running run;
        start(run, w.argv, plantAtPid);
        const RunResult r = finish(run);
        EXPECT_EQ(r.status, w.status) << r.err;
        for (const std::string& n : w.outputs) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(w.outDir + "/" + n))) << n;
            EXPECT_NE(readText(w.outDir + "/" + n), "victim") << n;
        }
        for (std::size_t k = 0; k < w.outputs.size(); ++k)
            EXPECT_EQ(readText(victims + "/" + std::to_string(k)), "victim") << w.outputs[k];
        EXPECT_FALSE(fs::exists(fs::symlink_status(w.outDir + "/" + stale)));
        EXPECT_FALSE(hasTemporary(w.outDir));
    }
}

// A full disk: a tmpfs filled up to less than two free pages (as root), or else a file-size limit (SIGXFSZ ignored) that fails the
// writing alike. Some new files may be complete when the space runs out:
// none of them is put in place, so an earlier set stays whole.
TEST(ToolSafety, AFullDiskReplacesNothing) {
    for (const ToolUnderTest& t : tools()) {
        SCOPED_TRACE(t.name);
        bool mounted = false;
        Row row = prepare(t, false, [&](const std::string& dir) {
            auto m = std::make_unique<Tmpfs>(dir, ("size=" + std::to_string(30 * ::sysconf(_SC_PAGESIZE))).c_str());
            mounted = m->mounted();
            return m;
        });
        if (mounted) {
            // Fill the mount up to less than two free pages, beside the earlier outputs.
            const std::string page(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 'x');
            for (int k = 0; fs::space(row.w->outDir).available >= 2 * page.size(); ++k)
                writeText(row.w->outDir + "/filler" + std::to_string(k), page);
            row.out = contents(row.w->outDir);
        }
        const auto limit = [mounted] {
            if (mounted) return;
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit l{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &l);
        };
        const RunResult r = runProgram(row.w->argv, limit);
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string prefix = std::string(t.program) + ": " + row.w->outDir + "/";
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(mounted ? "(No space left on device)" : "(File too large)"), std::string::npos) << r.err;
        expectNothingChanged(row, r);
    }
}

// Waits for the count-th temporary file of an output (not the directory
// check's probe) to be created in the watched directory; false when they
// did not come in time.
bool waitForTemporaries(int inotifyFd, int count) {
    alignas(inotify_event) char buf[4096];
    for (int waited = 0; waited < 120000;) {
        pollfd p{inotifyFd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) {
            waited += 10;
            continue;
        }
        const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            const std::string name = e->len ? e->name : "";
            if (kestrune::isTemporaryName(name) && name.rfind(".probe.", 0) != 0 && --count == 0) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

// SIGINT as soon as the third output's temporary file exists (the first of a
// single output), so that a tool putting its files in place one by one would
// have replaced two: the tool removes its temporary files, says so in one
// line, ends with 130, and the earlier outputs stay whole.
TEST(ToolSafety, ASignalMidWriteLeavesTheEarlierOutputsWhole) {
    for (const ToolUnderTest& t : tools()) {
        if (!t.large) continue;
        SCOPED_TRACE(t.name);
        Row row = prepare(t, true);
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_GE(::inotify_add_watch(fd, row.w->outDir.c_str(), IN_CREATE), 0);
        Running run;
        start(run, row.w->argv);
        const bool caught = waitForTemporaries(fd, row.w->outputs.size() > 2 ? 3 : 1);
        ::close(fd);
        ASSERT_TRUE(caught) << "no temporary file appeared";
        ::kill(run.pid, SIGINT);
        const RunResult r = finish(run);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        EXPECT_EQ(r.err, std::string(t.program) + ": stopped by SIGINT\n");
        expectNothingChanged(row, r);
    }
}

// An output that would replace one of the tool's own inputs is refused by
// name before anything is read or written, however the name is spelled.
TEST(ToolSafety, AnOutputNamingAnInputIsRefused) {
    TempDir t;
    writeFinishedRun(t.file("io"), "kestrune20", 4, 1);
    fs::create_directory_symlink(t.file("io"), t.file("io-link"));
    writeText(t.file("in.csv"), "1,2\n");
    writeText(t.file("runs.toml"), "[[run]]\nprogram = \"kestrune20\"\niofiles = \"io\"\noutput = \"o\"\n");
    generate({KESTRUNE20_DEMO_EXE, "--people", "4", "--periods", "1", t.file("src")});
    const RunResult d = runProgram({KESTRUNE_INPUTS_EXE, "describe", t.file("src")});
    ASSERT_EQ(d.status, 0) << d.err;
    // A TOML file standing at one of make's output names.
    fs::create_directory(t.file("set"));
    writeText(t.file("set/prefvec.fmt"), d.out);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string output, input, is;
    } cases[] = {
        {"an export over a panel, through a linked directory",
         {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("io"), "--output", t.file("io-link/medexsim.fmt")},
         t.file("io-link/medexsim.fmt"), t.file("io/medexsim.fmt"), "a file the export reads"},
        {"an HDF5 export over the sample, spelled with ..",
         {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("io"), "--format", "hdf5", "--output",
          t.file("io/../io/mstatsim.fmt")},
         t.file("io/../io/mstatsim.fmt"), t.file("io/mstatsim.fmt"), "a file the export reads"},
        {"from-csv over its CSV file",
         {KESTRUNE_FMT_EXE, "from-csv", t.file("in.csv"), t.file("./in.csv")}, t.file("./in.csv"), t.file("in.csv"),
         "the CSV file read"},
        {"make over its TOML file",
         {KESTRUNE_INPUTS_EXE, "make", t.file("set/prefvec.fmt"), t.file("set")}, t.file("set/prefvec.fmt"),
         t.file("set/prefvec.fmt"), "the TOML file read"},
        {"a batch's status over its runs file",
         {KESTRUNE_BATCH_EXE, t.file("runs.toml"), "--status", t.file("io-link/../runs.toml")},
         t.file("io-link/../runs.toml"), t.file("runs.toml"), "the runs file"},
        {"a batch's status over a run's input",
         {KESTRUNE_BATCH_EXE, t.file("runs.toml"), "--status", t.file("io-link/prefvec.fmt")},
         t.file("io-link/prefvec.fmt"), t.file("io/prefvec.fmt"), "a file of run 1"},
        {"a batch's status over a run's result",
         {KESTRUNE_BATCH_EXE, t.file("runs.toml"), "--status", t.file("o/parameter.txt")},
         t.file("o/parameter.txt"), t.file("o/parameter.txt"), "a file of run 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = contents(t.path()), io = contents(t.file("io")), set = contents(t.file("set"));
        const RunResult r = runProgram(c.argv);
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string program = fs::path(c.argv[0]).filename().string();
        EXPECT_EQ(r.err, program + ": " + c.output + ": is " + c.is + " (" + c.input +
                             "); an output must not replace an input\n");
        EXPECT_EQ(differences(before, contents(t.path())), std::vector<std::string>{});
        EXPECT_EQ(differences(io, contents(t.file("io"))), std::vector<std::string>{});
        EXPECT_EQ(differences(set, contents(t.file("set"))), std::vector<std::string>{});
    }
}

// An output path that names no file is refused before any work.
TEST(ToolSafety, AnOutputNamingADirectoryIsRefused) {
    TempDir t;
    writeFinishedRun(t.file("io"), "kestrune20", 4, 1);
    writeText(t.file("in.csv"), "1,2\n");
    writeText(t.file("runs.toml"), "[[run]]\nprogram = \"kestrune20\"\niofiles = \"io\"\noutput = \"o\"\n");
    const std::vector<std::vector<std::string>> commands = {
        {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("io"), "--output", t.path() + "/"},
        {KESTRUNE_FMT_EXE, "from-csv", t.file("in.csv"), t.file("io/..")},
        {KESTRUNE_BATCH_EXE, t.file("runs.toml"), "--status", t.file(".")},
    };
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[0]);
        const Snapshot before = contents(t.path());
        const RunResult r = runProgram(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, fs::path(argv[0]).filename().string() + ": " + argv.back() +
                             ": names a directory, not a file to write\n");
        EXPECT_EQ(differences(before, contents(t.path())), std::vector<std::string>{});
    }
}

// Make from a describe of its own directory is how a parameter is changed in
// place: every file is read before any is written, so it is allowed.
TEST(ToolSafety, MakeOverTheSetItDescribesIsAllowed) {
    TempDir t;
    generate({KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "1", t.file("io")});
    const Snapshot before = contents(t.file("io"));
    const RunResult d = runProgram({KESTRUNE_INPUTS_EXE, "describe", t.file("io")});
    writeText(t.file("set.toml"), d.out);
    const RunResult r = runProgram({KESTRUNE_INPUTS_EXE, "make", t.file("set.toml"), t.file("io")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(differences(before, contents(t.file("io"))), std::vector<std::string>{});
}

// ------------------------------------------------------------ reading

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no '" + from + "' in the text");
    return text.replace(at, from.size(), to);
}

// The text with the number after `prefix` (up to the next comma) replaced.
std::string firstValueReplaced(const std::string& text, const std::string& prefix, const std::string& value) {
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) throw std::runtime_error("no '" + prefix + "' in the text");
    const std::size_t from = at + prefix.size();
    return std::string(text).replace(from, text.find(',', from) - from, value);
}

// The files every reader refuses, the panels the export refuses, the values
// make refuses: status 2, the file (and key) named, nothing written.
TEST(ToolSafety, ReadersRefuseByName) {
    TempDir t;
    writeFinishedRun(t.file("big"), "kestrune45", 5, 2);
    writeFinishedRun(t.file("small"), "kestrune45", 5, 2);
    writeFinishedRun(t.file("fifo"), "kestrune20", 5, 2);
    // make into a finished run's directory with fewer people: the old panels stay.
    save(t.file("big/conssim.fmt"), std::vector<double>(3 * 6, 1));
    save(t.file("small/healsimw.fmt"), std::vector<double>(3 * 5 - 1, 1));
    fs::remove(t.file("fifo/conssim.fmt"));
    ASSERT_EQ(::mkfifo(t.file("fifo/conssim.fmt").c_str(), 0600), 0);

    generate({KESTRUNE45_DEMO_EXE, "--sample", "6", "--periods", "1", t.file("set")});
    const RunResult d = runProgram({KESTRUNE_INPUTS_EXE, "describe", "--inline", t.file("set")});
    ASSERT_EQ(d.status, 0) << d.err;
    const std::string pisimLine = "pisim96 = \"" + t.file("set/pisim96.fmt") + "\"";
    ASSERT_EQ(::mkfifo(t.file("draws.csv").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(t.file("fifo.toml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", t.file("zero.csv"));
    fs::create_symlink("/dev/zero", t.file("zero.toml"));
    fs::create_directory(t.file("dir.csv"));
    auto toml = [&](const std::string& name, const std::string& text) {
        writeText(t.file(name), text);
        return t.file(name);
    };
    const std::string withPisim = "pisim96 = \"" + t.path() + "/";
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {"a panel with more values than the run's header gives",
         {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("big"), "--output", t.file("x.csv")},
         t.file("big/conssim.fmt") + ": holds 18 values; the run's simvec.fmt gives (numSimPeriods + 1) x numSim = 3 x 5 = 15"},
        {"a sample panel with fewer",
         {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("small"), "--format", "hdf5", "--output", t.file("x.h5")},
         t.file("small/healsimw.fmt") + ": holds 14 values; the run's simvec.fmt gives (numSimPeriods + 1) x numSim = 3 x 5 = 15"},
        {"a FIFO as a panel", {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("fifo")},
         t.file("fifo/conssim.fmt") + ": is a FIFO (named pipe), not a matrix file"},
        {"a FIFO as a CSV sample",
         {KESTRUNE_INPUTS_EXE, "make", toml("fifo-sample.toml", replaced(d.out, pisimLine, withPisim + "draws.csv\"")),
          t.file("o")},
         t.file("fifo-sample.toml") + ": sample.pisim96: " + t.file("draws.csv") + ": is a FIFO (named pipe), not a CSV file"},
        {"/dev/zero as a CSV sample",
         {KESTRUNE_INPUTS_EXE, "make", toml("zero-sample.toml", replaced(d.out, pisimLine, withPisim + "zero.csv\"")),
          t.file("o")},
         t.file("zero-sample.toml") + ": sample.pisim96: " + t.file("zero.csv") + ": is a device, not a CSV file"},
        {"a directory as a CSV sample",
         {KESTRUNE_INPUTS_EXE, "make", toml("dir-sample.toml", replaced(d.out, pisimLine, withPisim + "dir.csv\"")),
          t.file("o")},
         t.file("dir-sample.toml") + ": sample.pisim96: " + t.file("dir.csv") + ": is a directory, not a CSV file"},
        {"a FIFO as the TOML file", {KESTRUNE_INPUTS_EXE, "make", t.file("fifo.toml"), t.file("o")},
         t.file("fifo.toml") + ": is a FIFO (named pipe), not a TOML file"},
        {"/dev/zero as the TOML file", {KESTRUNE_INPUTS_EXE, "make", t.file("zero.toml"), t.file("o")},
         t.file("zero.toml") + ": is a device, not a TOML file"},
        {"a FIFO as from-csv's CSV file", {KESTRUNE_FMT_EXE, "from-csv", t.file("draws.csv"), t.file("o.fmt")},
         t.file("draws.csv") + ": is a FIFO (named pipe), not a CSV file"},
        {"NaN in an inline coefficient",
         {KESTRUNE_INPUTS_EXE, "make", toml("nan.toml", firstValueReplaced(d.out, "yprof = [\n  [", "nan")),
          t.file("o")},
         t.file("nan.toml") + ": coefficients.yprof: value 0 is NaN; the model reads it and needs a finite number"},
        {"infinity in an inline coefficient",
         {KESTRUNE_INPUTS_EXE, "make", toml("inf.toml", firstValueReplaced(d.out, "mu_mean = [\n  [", "-inf")),
          t.file("o")},
         t.file("inf.toml") + ": coefficients.mu_mean: value 0 is -infinity; the model reads it and needs a finite number"},
        {"a numSim no int holds",
         {KESTRUNE_INPUTS_EXE, "make", toml("huge.toml", replaced(d.out, "numSim = 6 ", "numSim = 1e10")), t.file("o")},
         t.file("huge.toml") + ": simvec.numSim: is 10000000000, not a whole number an int can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = contents(t.path());
        const RunResult r = runProgram(c.argv);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, fs::path(c.argv[0]).filename().string() + ": " + c.err + "\n");
        EXPECT_EQ(differences(before, contents(t.path())), std::vector<std::string>{});
    }
    // A whole number stored off a whole number is kept as it is: the programs
    // read floor(v + 0.0001), 5.99995 as 6, 6.5 as 6 and a switch of 1.2 as 1;
    // make says so on standard error when the program reads it otherwise.
    struct Kept {
        const char* from;
        const char* to;
        double value;
        const char* file;
        int element;
        std::string warning;  // after "kestrune-inputs: warning: <toml>: "; empty: none
    };
    for (const Kept& c :
         {Kept{"numSim = 6 ", "numSim = 5.99995 ", 5.99995, "o/simvec.fmt", 0,
               "simvec.numSim: is 5.99995; the program reads it as 6"},
          Kept{"numSim = 6 ", "numSim = 6.5 ", 6.5, "o/simvec.fmt", 0, "simvec.numSim: is 6.5; the program reads it as 6"},
          Kept{"switchBeq = 1 ", "switchBeq = 1.2 ", 1.2, "o/swchvec.fmt", 8,
               "swchvec.switchBeq: is 1.2; the program reads it as 1"},
          Kept{"switchMor = 1 ", "switchMor = 2 ", 2, "o/swchvec.fmt", 0,
               "swchvec.switchMor: is 2; 2 is none of the usual values (0 or 1): the program takes it as it is"},
          Kept{"numSim = 6 ", "numSim = 6 ", 6, "o/simvec.fmt", 0, ""}}) {
        SCOPED_TRACE(c.to);
        const std::string file = toml("near.toml", replaced(d.out, c.from, c.to));
        const RunResult r = runProgram({KESTRUNE_INPUTS_EXE, "make", file, t.file("o")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "kestrune-inputs: warning: " + file + ": " + c.warning + "\n");
        EXPECT_EQ(kestrune::loadMatrix(t.file(c.file)).data[c.element], c.value);
    }
}

}  // namespace

namespace {

// ------------------------------------------------------------ standard output

// Every tool whose standard output cannot be written (here /dev/full) says
// so in one line and ends with status 2, whatever it was printing.
TEST(ToolSafety, AStandardOutputThatCannotBeWrittenFailsTheTool) {
    TempDir t;
    writeFinishedRun(t.file("io"), "kestrune20", 4, 1);
    generate({KESTRUNE45_DEMO_EXE, "--sample", "4", "--periods", "1", t.file("set")});
    writeText(t.file("runs.toml"), "[[run]]\nprogram = \"kestrune20\"\niofiles = \"none\"\noutput = \"o\"\n");
    const std::vector<std::vector<std::string>> commands = {
        {KESTRUNE_EXPORT_EXE, "--iofiles", t.file("io")},
        {KESTRUNE_EXPORT_EXE, "--help"},
        {KESTRUNE_INPUTS_EXE, "describe", t.file("set")},
        {KESTRUNE_INPUTS_EXE, "--help"},
        {KESTRUNE_FMT_EXE, "show", t.file("set/prefvec.fmt")},
        {KESTRUNE_FMT_EXE, "to-csv", t.file("set/mu_mean.fmt")},
        {KESTRUNE_FMT_EXE, "--help"},
        {KESTRUNE45_DEMO_EXE, "--help"},
        {KESTRUNE20_DEMO_EXE, "--help"},
        {KESTRUNE_BATCH_EXE, "--help"},
        {KESTRUNE_BATCH_EXE, t.file("runs.toml")},
        {KESTRUNE45_EXE, "--version"},
        {KESTRUNE20_EXE, "--help"},
    };
    const auto toDevFull = [] {
        const int fd = ::open("/dev/full", O_WRONLY);
        ::dup2(fd, 1);
    };
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[0] + " " + argv[1]);
        const RunResult r = runProgram(argv, toDevFull);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, fs::path(argv[0]).filename().string() +
                             ": standard output: write failed (No space left on device)\n");
    }
}

}  // namespace

namespace {

// ------------------------------------------------------------ sweeps

// A sweep of two tiny kestrune20 points over beta, its base inputs a TOML
// file beside the runs file.
struct SweepFixture {
    TempDir t;
    SweepFixture() {
        generate({KESTRUNE20_DEMO_EXE, "--people", "6", "--periods", "1", t.file("in")});
        const RunResult d = runProgram({KESTRUNE_INPUTS_EXE, "describe", t.file("in")});
        writeText(t.file("base.toml"), d.out);
    }
    // A copy of another fixture's files (its sweep done once for many cases).
    explicit SweepFixture(const SweepFixture& from) {
        fs::copy(from.t.path(), t.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void sweepFile(const std::string& inputs, const std::string& parameters) const {
        writeText(t.file("runs.toml"), "[sweep]\nprogram = \"kestrune20\"\ninputs = \"" + inputs +
                                           "\"\noutput = \"sweep\"\n" + parameters);
    }
    RunResult run() const { return runProgram({KESTRUNE_BATCH_EXE, t.file("runs.toml"), "--threads", "2"}); }
};

const char* kTwoBetas = "[[sweep.parameter]]\nname = \"beta\"\nvalues = [0.95, 0.97]\n";

// Each row plants one thing after a first sweep; the second sweep must be
// refused before any run with status 2 and the line, and the first sweep's
// tables left as they were.
TEST(ToolSafety, SweepsRefuseBeforeAnyRun) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<kestrune::DirectoryClaim>(const SweepFixture&)> plant;
        std::string message;  // after "kestrune-batch: <dir>/"
    };
    const std::vector<Case> cases = {
        {"a grid whose size overflows",
         [](const SweepFixture& f) {
             std::string p;
             for (const char* name : {"beta", "nu", "eMin", "tauBeq"})
                 p += std::string("[[sweep.parameter]]\nname = \"") + name + "\"\nfrom = 1\nto = 2\nsteps = 65535\n";
             f.sweepFile("base.toml", p);
             return nullptr;
         },
         "runs.toml: sweep (line 1): the grid holds 65536 x 65536 x 65536 x 65536 points, more than the 1000000 a "
         "sweep may run"},
        {"base inputs inside a point's directory",
         [](const SweepFixture& f) {
             f.sweepFile("sweep/run001/iofiles", kTwoBetas);
             return nullptr;
         },
         "run001/iofiles lie inside "},
        {"a point's directory that is a link",
         [](const SweepFixture& f) {
             fs::create_directory(f.t.file("elsewhere"));
             fs::rename(f.t.file("sweep/run002"), f.t.file("elsewhere/run002"));
             fs::create_directory_symlink(f.t.file("elsewhere/run002"), f.t.file("sweep/run002"));
             return nullptr;
         },
         "sweep/run002: is a symbolic link; a sweep writes each point into a directory of its own, never through a "
         "link"},
        {"another sweep writing into the output",
         [](const SweepFixture& f) { return std::make_unique<kestrune::DirectoryClaim>(f.t.file("sweep")); },
         "sweep: is in use by another run"},
    };
    const SweepFixture swept;
    swept.sweepFile("base.toml", kTwoBetas);
    ASSERT_EQ(swept.run().status, 0);
    const auto tablesOf = [](const std::string& dir) {
        Snapshot s = contents(dir);
        for (const char* point : {"run001", "run002"}) s.erase(point);
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SweepFixture f(swept);
        const Snapshot tables = tablesOf(f.t.file("sweep"));
        const Snapshot point = contents(f.t.file("sweep/run002/iofiles"));
        const auto claim = c.plant(f);
        const RunResult r = f.run();
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(differences(tables, tablesOf(f.t.file("sweep"))), std::vector<std::string>{});
        EXPECT_EQ(differences(point, contents(f.t.file("sweep/run002/iofiles"))), std::vector<std::string>{});
    }
}

// A rerun whose point the model refuses leaves that point's new inputs
// alone: no panel, result or manifest of the earlier run beside them.
TEST(ToolSafety, ASweepPointRefusedOnARerunLeavesNoEarlierResults) {
    const SweepFixture f;
    f.sweepFile("base.toml", kTwoBetas);
    ASSERT_EQ(f.run().status, 0);
    ASSERT_TRUE(fs::exists(f.t.file("sweep/run001/output/manifest.json")));
    ASSERT_TRUE(fs::exists(f.t.file("sweep/run001/iofiles/conssim.fmt")));
    writeText(f.t.file("sweep/run001/output/notes.txt"), "mine");
    f.sweepFile("base.toml", "[[sweep.parameter]]\nname = \"rhoHC\"\nvalues = [1.5, 0.9]\n");
    const RunResult r = f.run();
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& name : setNames(f.t.file("sweep/run001/iofiles")))
        EXPECT_NE(kestrune::findInputFile(kestrune::modelDescription("kestrune20"), name), nullptr) << name << " left beside the inputs";
    EXPECT_EQ(setNames(f.t.file("sweep/run001/output")), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(fs::exists(f.t.file("sweep/run002/output/manifest.json")));
}

std::vector<std::string> sortedNames(const std::string& dir) {
    std::vector<std::string> names = setNames(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string betas(int count) {
    std::string values;
    for (int k = 0; k < count; ++k) values += (k ? ", 0." : "0.") + std::to_string(900 + k);
    return "[[sweep.parameter]]\nname = \"beta\"\nvalues = [" + values + "]\n";
}

// A smaller sweep into the output of a larger one clears the points it does
// not write with its tables; what is not recognisably a point of a sweep
// (another name, a foreign manifest, a file of the user's) stays.
TEST(ToolSafety, ASmallerSweepClearsTheEarlierPointsItDoesNotWrite) {
    const SweepFixture f;
    f.sweepFile("base.toml", betas(3));
    ASSERT_EQ(f.run().status, 0);
    writeText(f.t.file("sweep/run003/output/notes.txt"), "mine");
    fs::create_directories(f.t.file("sweep/run005/data"));
    fs::create_directories(f.t.file("sweep/run006/output"));
    writeText(f.t.file("sweep/run006/output/manifest.json"), "{\"program\": \"kestrune20\"}\n");
    fs::create_directories(f.t.file("sweep/runs"));
    f.sweepFile("base.toml", betas(1));
    const RunResult r = f.run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sortedNames(f.t.file("sweep")),
              (std::vector<std::string>{"manifest.json", "moments.csv", "moments.svg", "points.csv", "run001", "run003",
                                        "run005", "run006", "runs"}));
    EXPECT_EQ(sortedNames(f.t.file("sweep/run003")), std::vector<std::string>{"output"});
    EXPECT_EQ(sortedNames(f.t.file("sweep/run003/output")), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(fs::is_directory(f.t.file("sweep/run005/data")));
    EXPECT_TRUE(fs::exists(f.t.file("sweep/run006/output/manifest.json")));
}

// A sweep stopped by SIGINT midway (its third point running), then a
// smaller rerun: points.csv lists exactly the point directories there are,
// and each one's manifest is the run of its row on the inputs beside it.
TEST(ToolSafety, ARerunAfterASignalMidSweepDescribesExactlyItsPoints) {
    const SweepFixture f;
    f.sweepFile("base.toml", betas(40));
    Running run;
    start(run, {KESTRUNE_BATCH_EXE, f.t.file("runs.toml"), "--threads", "2"});
    const std::string third = f.t.file("sweep/run003/iofiles/prefvec.fmt");  // its inputs in place: running
    ASSERT_TRUE(waitFor(run, [&] { return fs::exists(third); })) << "the sweep ended before its third point";
    ::kill(run.pid, SIGINT);
    const RunResult stopped = finish(run);
    ASSERT_EQ(stopped.status, 128 + SIGINT) << stopped.err;
    ASSERT_TRUE(fs::exists(f.t.file("sweep/run002/output/manifest.json")));

    f.sweepFile("base.toml", betas(1));
    const RunResult rerun = f.run();
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    std::vector<std::string> listed;
    const auto rows = kestrune::testing::lines(readText(f.t.file("sweep/points.csv")));
    ASSERT_EQ(rows.front().rfind("run,directory,beta,", 0), 0u) << rows.front();
    for (std::size_t k = 1; k < rows.size(); ++k) {
        std::vector<std::string> cells;
        std::stringstream line(rows[k]);
        for (std::string cell; std::getline(line, cell, ',');) cells.push_back(cell);
        SCOPED_TRACE(rows[k]);
        ASSERT_GE(cells.size(), 3u);
        listed.push_back(cells[1]);
        const std::string dir = f.t.file("sweep/" + cells[1]);
        const kestrune::JsonValue m = kestrune::readJsonFile(dir + "/output/manifest.json");
        const kestrune::JsonValue* point = m.member("sweep_point");
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->member("run")->number, std::stod(cells[0]));
        EXPECT_EQ(point->member("beta")->number, std::stod(cells[2]));
        for (const kestrune::JsonValue& input : m.member("inputs")->elements)
            EXPECT_EQ(kestrune::sha256File(dir + "/iofiles/" + input.member("file")->text),
                      input.member("sha256")->text)
                << input.member("file")->text;
    }
    std::vector<std::string> points;
    for (const std::string& name : sortedNames(f.t.file("sweep")))
        if (name.rfind("run", 0) == 0) points.push_back(name);
    EXPECT_EQ(points, listed);
}

}  // namespace
