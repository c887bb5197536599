/*
 * Checks what surrounds a run: the command line read into RunOptions, the elapsed time and
 * progress texts, and the exit status and message that an exception turns into. The option tests
 * go through `parse`, which builds an argv as main would get it, and they use real temporary
 * directories because the parser refuses paths that do not exist. `runGuarded` and `failureOf` are
 * held to the same statuses: 2 for bad input or files, 3 for lack of resources, and the status a
 * RunExit carries. Output is captured around the calls, so a capture has to start before the call
 * it checks.
 */
#include "driver/run_frame.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "shell/run_arguments.h"
#include "test_dir.h"

using namespace kestrune;
using kestrune::testing::TempDir;

TEST(RunFrame, ElapsedMessage) {
    // Milliseconds, cut down to whole seconds: 125400 gives 125 s, which is 2 minutes and 5
    // seconds. In the same way 59999 stays at 59 seconds and is not rounded up to a minute. The
    // blank after the newline is part of the text.
    EXPECT_EQ(elapsedMessage(125400), "This program ends in     2 minutes     5 seconds \n ");
    EXPECT_EQ(elapsedMessage(59999), "This program ends in     0 minutes    59 seconds \n ");
    EXPECT_EQ(elapsedMessage(0), "This program ends in     0 minutes     0 seconds \n ");
}

TEST(RunFrame, JoinPath) {
    // A slash is put in only where the directory does not already end in one.
    EXPECT_EQ(joinPath("a/b", "x.fmt"), "a/b/x.fmt");
    EXPECT_EQ(joinPath("a/b/", "x.fmt"), "a/b/x.fmt");
    EXPECT_EQ(joinPath("kestrune/iofiles/", "job.fmt"), "kestrune/iofiles/job.fmt");
}

namespace {

// Takes the arguments by value because argv needs writable characters that live until the call
// returns. The result is false when the run should not go on, as after --help.
bool parse(std::vector<std::string> args, RunOptions& o) {
    // Has to come before the pointers are collected: inserting moves the strings, and pointers
    // into them would no longer hold.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseRunOptions(static_cast<int>(argv.size()), argv.data(), "prog", "test", o);
}

}  // namespace

TEST(RunFrame, Options) {
    TempDir io, out;
    RunOptions o;
    ASSERT_TRUE(parse({"--iofiles", io.path(), "--output", out.path() + "/", "--threads", "3"}, o));
    EXPECT_EQ(o.iofilesPath, io.path());
    // The path is kept as typed, with its trailing slash; joinPath copes with both forms.
    EXPECT_EQ(o.outputPath, out.path() + "/");
    EXPECT_EQ(o.threads, 3);
    EXPECT_TRUE(o.ruleText);
    RunOptions lean;
    // This also covers the form with an equals sign, where the value is not a separate argument.
    ASSERT_TRUE(parse({"--iofiles", io.path(), "--output", out.path(), "--rule-text=no"}, lean));
    EXPECT_FALSE(lean.ruleText);

    // Read from a fresh object without parsing, so the default directories need not exist where
    // the test runs.
    RunOptions defaults;
    EXPECT_EQ(defaults.iofilesPath, "kestrune/iofiles/");
    EXPECT_EQ(defaults.outputPath, "kestrune/output/");
    EXPECT_EQ(defaults.dataPath, "kestrune/data/");

    // Shared by the refused command lines below; what a failed parse leaves in it is not checked.
    RunOptions bad;
    EXPECT_THROW(parse({"--iofiles", io.path(), "--output", out.path(), "--frobnicate"}, bad), InputError);
    EXPECT_THROW(parse({"--iofiles", io.path(), "--output", out.path(), "--threads", "-2"}, bad), InputError);
    EXPECT_THROW(parse({"--iofiles", io.path(), "stray"}, bad), InputError);
    EXPECT_THROW(parse({"--iofiles", io.path(), "--output", out.path(), "--rule-text", "maybe"}, bad), InputError);
    try {
        // The message has to name the path that is missing, not just report an error.
        parse({"--iofiles", io.path() + "/nope", "--output", out.path()}, bad);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("/nope"), std::string::npos);
    }
    kestrune::testing::writeBytes(out.file("plain"), {'x'});
    // Text that is not wholly a number, such as 2x, is told apart from a number out of range.
    // 99999999999 does not fit in 32 bits and must still be reported as out of range, with its
    // digits intact.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--threads", "abc"}, "--threads: abc is not a number (see --help)"},
        {{"--threads", "2x"}, "--threads: 2x is not a number (see --help)"},
        {{"--threads", "5000"}, "--threads: 5000 is outside 0 .. 4096 (see --help)"},
        {{"--threads", "99999999999"}, "--threads: 99999999999 is outside 0 .. 4096 (see --help)"},
        {{"--iofiles", io.path(), "--output", out.file("plain")}, "output directory '" + out.file("plain") + "' is a regular file, not a directory"},
        {{"--iofiles", io.path(), "--output", out.file("none")}, "output directory '" + out.file("none") + "' does not exist"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = c.args;
        // The thread cases list only the bad option. Valid directories are put in front, so that
        // the complaint is about the threads and does not depend on the default paths.
        if (args[0] == "--threads") args.insert(args.begin(), {"--iofiles", io.path(), "--output", out.path()});
        try {
            parse(args, bad);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }

    ::testing::internal::CaptureStdout();
    RunOptions h;
    // Help is not an error: it prints to standard output and returns false without throwing,
    // though no directories are given.
    EXPECT_FALSE(parse({"--help"}, h));
    const std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("--iofiles"), std::string::npos);
    EXPECT_NE(help.find("kestrune/iofiles/"), std::string::npos);  // defaults shown
}

TEST(RunFrame, SolverOption) {
    TempDir io, out;
    RunOptions d;
    ASSERT_TRUE(parse({"--iofiles", io.path(), "--output", out.path()}, d));
    EXPECT_EQ(d.solver, SolverKind::exact);
    EXPECT_EQ(solverEchoLine(d.solver), "");  // a default run's parameter.txt gains nothing

    RunOptions c;
    ASSERT_TRUE(parse({"--iofiles", io.path(), "--output", out.path(), "--solver", "continuous"}, c));
    EXPECT_EQ(c.solver, SolverKind::continuous);
    EXPECT_STREQ(solverName(c.solver), "continuous");
    EXPECT_EQ(solverEchoLine(c.solver), "solver: continuous\n");

    // The default named outright, in the form with an equals sign, gives the same solver as
    // leaving the option out.
    RunOptions e;
    ASSERT_TRUE(parse({"--iofiles", io.path(), "--output", out.path(), "--solver=exact"}, e));
    EXPECT_EQ(e.solver, SolverKind::exact);
    // Names are compared with their case, so a capital letter is enough to be refused.
    for (const char* bad : {"Continuous", "grid", ""}) {
        RunOptions b;
        EXPECT_THROW(parse({"--iofiles", io.path(), "--output", out.path(), "--solver", bad}, b), InputError) << bad;
    }
}

TEST(RunFrame, RunGuardedReportsOnceAndMapsStatus) {
    ::testing::internal::CaptureStderr();
    // The line is built from the program name, the path and the message of the FileError.
    EXPECT_EQ(runGuarded("prog", [] () -> int { throw FileError("in/prefvec.fmt", "file not found"); }), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog: in/prefvec.fmt: file not found\n");
    ::testing::internal::CaptureStderr();
    // A RunExit ends the run with its own status and writes nothing to standard error.
    EXPECT_EQ(runGuarded("prog", [] () -> int { throw RunExit{1}; }), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Resource failures have a status of their own, never 1 (nu or omega 0).
    ::testing::internal::CaptureStderr();
    // One capture spans this call and the next, so the expected text holds both lines in order.
    EXPECT_EQ(runGuarded("prog", [] () -> int { throw ResourceError("cannot start 8 threads"); }), 3);
    EXPECT_EQ(runGuarded("prog", [] () -> int { throw std::bad_alloc(); }), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog: cannot start 8 threads\nprog: out of memory\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runGuarded("prog", [] { return 0; }), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The one mapping the programs, the ranks, the batch and the estimator share,
// and the failure as the batch's table and the estimator's log show it.
TEST(RunFrame, FailureOfEachException) {
    // `exit` marks a RunExit, which carries text for standard output in place of a message. The
    // flag is needed because a runtime_error may have an empty message too. The thrown 42 is not a
    // standard exception and has no text of its own, hence "unknown error".
    const struct {
        std::exception_ptr error;
        int status;
        bool exit;
        const char *message, *stdoutText, *line;
    } cases[] = {
        {std::make_exception_ptr(RunExit(1, "getUtility(): passed nu==0, exiting.\n")), 1, true, "",
         "getUtility(): passed nu==0, exiting.\n", "getUtility(): passed nu==0, exiting."},
        {std::make_exception_ptr(ResourceError("cannot start 8 threads")), 3, false, "cannot start 8 threads", "",
         "cannot start 8 threads"},
        {std::make_exception_ptr(std::bad_alloc()), 3, false, "out of memory", "", "out of memory"},
        {std::make_exception_ptr(InputError("run 2: bad option")), 2, false, "run 2: bad option", "",
         "run 2: bad option"},
        {std::make_exception_ptr(std::runtime_error("")), 2, false, "", "", ""},  // an empty message is no RunExit
        {std::make_exception_ptr(42), 2, false, "unknown error", "", "unknown error"},
    };
    for (const auto& c : cases) {
        const Failure f = failureOf(c.error);
        EXPECT_EQ(f.status, c.status) << c.message;
        EXPECT_EQ(f.exit, c.exit) << c.message;
        EXPECT_EQ(f.message, c.message);
        EXPECT_EQ(f.stdoutText, c.stdoutText);
        // The single line is the message, or for a RunExit its standard output text without the
        // final newline.
        EXPECT_EQ(failureLine(f), c.line);
    }
}

TEST(RunFrame, InPlaceProgressLine) {
    // The rate is `seconds` divided by `phaseDone`, and the time left is that rate times the units
    // still to do. In the tools' first case 6 s over 3 runs gives 2.00 s per run, and the 5 runs
    // left make 0:10, although 5 are done in total. With `phaseDone` 0 there is no rate to show,
    // and with an unknown total there is a rate but no time left.
    const struct {
        long long done, total;
        double seconds;
        long long phaseDone;
        const char *unit, *detail, *line;
    } cases[] = {
        // The programs' events: no unit, no detail.
        {0, 66, 0.0, 0, "", "", "prog: solving, 0 of 66"},                // no rate yet: no time left
        {11, 66, 22.0, 11, "", "", "prog: solving, 11 of 66, 1:50 left"},  // 2 s per age, 55 to go
        {65, 66, 650.4, 65, "", "", "prog: solving, 65 of 66, 0:10 left"},
        {66, 66, 700.0, 66, "", "", "prog: solving, 66 of 66, done"},
        {0, 0, 0.0, 0, "", "", "prog: solving, 0 of 0, done"},
        // The tools': the rate over the units done since the phase's first event.
        {5, 10, 6.0, 3, "run", "run 5 exit 0", "prog: solving, 5 of 10, run 5 exit 0, 2.00 s per run, 0:10 left"},
        {1, 10, 0.0, 0, "run", "", "prog: solving, 1 of 10"},
        {12, kUnknownTotal, 33.0, 11, "evaluation", "criterion 3.5, best 2.5",
         "prog: solving, 12 done, criterion 3.5, best 2.5, 3.00 s per evaluation"},
    };
    for (const auto& c : cases) {
        // The event also carries a plain line, which must not appear in the in-place text.
        const ProgressEvent e{"solving", c.done, c.total, "plain line\n", c.unit, c.detail};
        EXPECT_EQ(ProgressDisplay::inPlaceLine("prog", e, c.seconds, c.phaseDone), c.line);
    }
}
