// The output stage: nothing replaced before the commit, everything after it,
// no temporary file left either way; the sweep of stale temporary files; the
// signal and exit handling that removes the temporary files of a stopped run.
#include "formats/output_stage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/termination.h"
#include "formats/text_writer.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;
using kestrune::testing::writeText;

// Sorted because a directory iterator gives entries in no fixed order. The tests compare the whole
// list, so a temporary file left behind shows up as an extra name.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// a.txt and b.txt in `out`, c.fmt in `io`, each with an earlier version.
struct TwoDirectories {
    // Two separate directories, so that one commit has to replace files in both.
    TempDir out, io;
    TwoDirectories() {
        writeText(out.file("a.txt"), "old a");
        writeText(out.file("b.txt"), "old b");
        writeText(io.file("c.fmt"), "old c");
    }
    // Leaves three finished files waiting for `s.commit()`, each produced by a different writer: a
    // TextWriter driven by hand, writeTextFile and saveMatrix. c.fmt is staged last, and the tests
    // of a failing commit rely on that: a.txt and b.txt come before the name that fails.
    void stage(OutputStage& s) const {
        s.addDirectory(out.path(), {"a.txt", "b.txt"});
        s.addDirectory(io.path(), {"c.fmt"});
        TextWriter a(s, out.path(), "a.txt");
        a.text("new a");
        // Completes this one file within the stage; a.txt itself keeps its old text until the
        // stage commits.
        a.commit();
        writeTextFile(s, out.path(), "b.txt", "new b");
        const double v[2] = {1, 2};
        saveMatrix(s, io.path(), "c.fmt", 2, 1, v);
    }
};

TEST(OutputStage, ReplacesNothingBeforeTheCommitAndEverythingAtIt) {
    TwoDirectories d;
    // An earlier result that is a link: replaced by the commit, its target untouched.
    writeText(d.out.file("target"), "not ours");
    // The name has to be free first, since create_symlink fails on an existing one. The link's
    // relative target is resolved from the directory that holds the link.
    fs::remove(d.out.file("b.txt"));
    fs::create_symlink("target", d.out.file("b.txt"));
    {
        OutputStage s;
        d.stage(s);
        EXPECT_EQ(readText(d.out.file("a.txt")), "old a");
        EXPECT_EQ(readText(d.io.file("c.fmt")), "old c");
        std::set<std::string> temporaries;
        for (const std::string& n : namesIn(d.out.path()))
            if (isTemporaryName(n)) temporaries.insert(n);
        // One for a.txt and one for b.txt. The temporary file of c.fmt is in the other directory,
        // beside the file it will replace.
        EXPECT_EQ(temporaries.size(), 2u);
        s.commit();
    }
    EXPECT_EQ(readText(d.out.file("a.txt")), "new a");
    EXPECT_EQ(readText(d.out.file("b.txt")), "new b");
    // The rename must take the place of the link itself. Writing through the link would leave it
    // standing and put the new text into "target".
    EXPECT_FALSE(fs::is_symlink(d.out.file("b.txt")));
    EXPECT_EQ(readText(d.out.file("target")), "not ours");
    EXPECT_EQ(loadMatrix(d.io.file("c.fmt")).data, (std::vector<double>{1, 2}));
    // The exact list also shows that no temporary file outlived the commit.
    EXPECT_EQ(namesIn(d.out.path()), (std::vector<std::string>{"a.txt", "b.txt", "target"}));
    EXPECT_EQ(namesIn(d.io.path()), std::vector<std::string>{"c.fmt"});
}

TEST(OutputStage, AStageNotCommittedLeavesNothing) {
    TwoDirectories d;
    try {
        OutputStage s;
        d.stage(s);
        // Unwinding destroys the stage before the handler is entered, so its cleanup is over when
        // the checks below look at the directories.
        throw std::runtime_error("the run fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(namesIn(d.out.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readText(d.out.file("a.txt")), "old a");
    EXPECT_EQ(namesIn(d.io.path()), std::vector<std::string>{"c.fmt"});
    EXPECT_EQ(readText(d.io.file("c.fmt")), "old c");
}

TEST(OutputStage, AFailedCommitUndoesItsRenames) {
    TwoDirectories d;
    try {
        OutputStage s;
        d.stage(s);
        // A directory appears at the last name after the checks.
        fs::remove(d.io.file("c.fmt"));
        // A file cannot be renamed over a directory, so the commit gets through its checks and
        // then fails at c.fmt. The file there has to be removed first for the directory to take
        // its name.
        fs::create_directory(d.io.file("c.fmt"));
        s.commit();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), d.io.file("c.fmt"));
        EXPECT_NE(std::string(e.what()).find("cannot replace file"), std::string::npos) << e.what();
    }
    // The old texts are back, although a.txt and b.txt were staged ahead of the name that failed.
    EXPECT_EQ(readText(d.out.file("a.txt")), "old a");
    EXPECT_EQ(readText(d.out.file("b.txt")), "old b");
    EXPECT_EQ(namesIn(d.out.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // This c.fmt is the directory made above; the list shows that no temporary file stays beside
    // it.
    EXPECT_EQ(namesIn(d.io.path()), std::vector<std::string>{"c.fmt"});
}

// The names of the program's list that a run did not write this time are
// removed by its commit, whatever spelling of the directory named them; what
// is not in the list, and what is not a regular file, stays.
TEST(OutputStage, TheCommitRemovesTheOwnedFilesItDidNotWrite) {
    TempDir out;
    for (const char* name : {"a.txt", "rule.txt", "accuracy.txt", "notes.txt"}) writeText(out.file(name), "old");
    // Both big.txt and link.txt are on the owned list below and are not written, so only their
    // kind, a directory and a link, keeps them. notes.txt is a regular file and stays because it
    // is not on the list.
    fs::create_directory(out.file("big.txt"));
    fs::create_symlink("notes.txt", out.file("link.txt"));
    {
        OutputStage s(StageOptions{false, {}});
        // The added slash makes this spelling differ from the one passed to writeTextFile. Both
        // must be taken as the same directory, or a.txt would count as not written and be up for
        // removal.
        s.own(out.path() + "/", {"a.txt", "rule.txt", "accuracy.txt", "big.txt", "link.txt"});
        writeTextFile(s, out.path(), "a.txt", "new a");
        // Owning a name removes nothing by itself; rule.txt is there until the commit.
        EXPECT_EQ(readText(out.file("rule.txt")), "old");
        s.commit();
    }
    EXPECT_EQ(namesIn(out.path()), (std::vector<std::string>{"a.txt", "big.txt", "link.txt", "notes.txt"}));
    EXPECT_EQ(readText(out.file("a.txt")), "new a");
    EXPECT_EQ(readText(out.file("notes.txt")), "old");
}

TEST(OutputStage, AFailedCommitKeepsTheOwnedFilesItWouldRemove) {
    TwoDirectories d;
    writeText(d.out.file("rule.txt"), "old rule");
    try {
        OutputStage s;
        // The stage writes a.txt and b.txt, which leaves rule.txt as the one owned name that a
        // successful commit would remove.
        s.own(d.out.path(), {"a.txt", "b.txt", "rule.txt"});
        d.stage(s);
        fs::remove(d.io.file("c.fmt"));
        fs::create_directory(d.io.file("c.fmt"));
        s.commit();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), d.io.file("c.fmt"));
    }
    // rule.txt survives because the commit failed: an owned file may go for good only once the
    // renames have succeeded.
    EXPECT_EQ(namesIn(d.out.path()), (std::vector<std::string>{"a.txt", "b.txt", "rule.txt"}));
    EXPECT_EQ(readText(d.out.file("rule.txt")), "old rule");
    EXPECT_EQ(readText(d.out.file("a.txt")), "old a");
}

// Two commits into one directory: the first, paused inside its commit after
// its first rename, holds the directory; the second waits for it and then
// replaces every file. Without the lock the second would finish at once and
// the first's remaining renames would leave a mix of both.
TEST(OutputStage, TwoCommitsIntoOneDirectoryNeverInterleave) {
    TempDir out;
    // `paused` tells the test that the first commit has stopped halfway, and `resume` lets it go
    // on. Both are declared before the stages and threads that use them by reference, so they
    // outlive them.
    std::promise<void> paused, resume;
    const std::shared_future<void> resumed = resume.get_future().share();
    StageOptions pausing{false, [&] {
                             // A promise can be set once only, so this relies on the commit
                             // calling the hook a single time.
                             paused.set_value();
                             resumed.wait();
                         }};
    OutputStage first(pausing), second(StageOptions{false, {}});
    const std::vector<std::string> names = {"x.txt", "y.txt", "z.txt"};
    // Both stages hold a finished file for each name before either commits, so only the commits
    // compete.
    for (const std::string& n : names) {
        writeTextFile(first, out.path(), n, "first");
        writeTextFile(second, out.path(), n, "second");
    }
    std::thread one([&] { first.commit(); });
    paused.get_future().wait();
    // An flock lock belongs to the open file description. A fresh open of the directory therefore
    // conflicts with the lock of the first commit even within one process, and LOCK_NB makes the
    // call fail instead of waiting.
    const int fd = ::open(out.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the directory is not locked during the commit";
    ::close(fd);
    // Atomic because the test reads it while the second thread may still be running. `waitedFor`
    // can be a plain string, as it is read only after the join.
    std::atomic<bool> secondDone{false};
    std::string waitedFor;
    std::thread two([&] {
        second.commit([&](const std::string& dir) { waitedFor = dir; });
        secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for the second to go wrong
    EXPECT_FALSE(secondDone);
    // The pause comes after one rename: x.txt is in place, and y.txt does not exist yet because
    // the directory started out empty.
    EXPECT_EQ(readText(out.file("x.txt")), "first");
    EXPECT_FALSE(fs::exists(out.file("y.txt")));
    // Must come before the joins: the first commit waits for this, and the second waits for the
    // first.
    resume.set_value();
    one.join();
    two.join();
    // The second commit ran last and whole, so each name holds its text.
    for (const std::string& n : names) EXPECT_EQ(readText(out.file(n)), "second") << n;
    for (const std::string& n : namesIn(out.path())) EXPECT_FALSE(isTemporaryName(n)) << n;
    EXPECT_EQ(waitedFor, out.path());  // told before it waited (the run's progress line)
}

TEST(OutputStage, ChecksTheDirectoriesBeforeAnythingIsWritten) {
    TempDir t;
    fs::create_directory(t.file("out"));
    fs::create_directory(t.file("out/b.txt"));
    writeText(t.file("plain"), "x");
    // The first case names a.txt, which does not exist and is accepted, and b.txt, which is a
    // directory and is refused. The other two fail on the directory itself, with no names given.
    struct Case {
        std::string dir;
        std::vector<std::string> names;
        std::string message;
    } cases[] = {
        {t.file("out"), {"a.txt", "b.txt"}, t.file("out/b.txt") + ": is a directory, not a file the run can replace"},
        {t.file("plain"), {}, t.file("plain") + ": is not a directory"},
        {t.file("none"), {}, t.file("none") + ": directory not found"},
    };
    for (const Case& c : cases) {
        try {
            OutputStage s;
            s.addDirectory(c.dir, c.names);
            ADD_FAILURE() << "no error for " << c.dir;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    if (::geteuid() != 0) {  // root writes into a read-only directory anyway
        fs::create_directory(t.file("ro"));
        // Readable and searchable but not writable, so no temporary file could be created in it.
        fs::permissions(t.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        OutputStage s;
        EXPECT_THROW(s.addDirectory(t.file("ro")), FileError);
        fs::permissions(t.file("ro"), fs::perms::owner_all);
    }
}

TEST(OutputStage, TemporaryNamesAreUnpredictableAndOfOnePattern) {
    TempDir t;
    std::set<std::string> seen;
    // Declared after the directory and so destroyed before it: the stage can still remove its
    // twenty files.
    OutputStage s;
    // The same target each time. The files are finished but never committed, so all twenty
    // temporary files exist side by side when the directory is listed.
    for (int i = 0; i < 20; ++i) s.create(t.path(), "a.txt").finish();
    for (const std::string& n : namesIn(t.path())) {
        EXPECT_TRUE(isTemporaryName(n)) << n;
        // `rfind` with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(n.rfind(".a.txt.kestrune-", 0), 0u) << n;
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 20u);
    // Near misses of the pattern: a plain name, 15 digits instead of 16, capital hex digits, no
    // leading dot, a different middle part, and no target name before the tag.
    for (const char* other : {"a.txt", ".a.txt.kestrune-0123456789abcde", ".a.txt.kestrune-0123456789ABCDEF",
                              "a.txt.kestrune-0123456789abcdef", ".a.txt.tmp.1234", ".kestrune-0123456789abcdef"})
        EXPECT_FALSE(isTemporaryName(other)) << other;
}

TEST(OutputStage, SweepRemovesOnlyUnlockedFilesOfThePattern) {
    TempDir t;
    // The first three fit the pattern and differ in state: unlocked, locked, and a symbolic link.
    // The last has the prefix but no hex digits after it, so it counts as a user's file.
    const std::string stale = ".x.txt.kestrune-00000000000000aa", live = ".x.txt.kestrune-00000000000000bb",
                      link = ".x.txt.kestrune-00000000000000cc", user = ".x.txt.kestrune-notours";
    for (const std::string& n : {stale, live, user}) writeText(t.file(n), "debris");
    writeText(t.file("victim"), "keep");
    fs::create_symlink("victim", t.file(link));
    // A live run holds its file locked through its own open file description.
    const int held = ::open(t.file(live).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Only the unlocked regular file is counted and removed; the link and its target stay.
    EXPECT_EQ(sweepStaleTemporaries(t.path()), 1);
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{live, link, user, "victim"}));
    ::close(held);
    // A stage sweeps the directories it takes.
    OutputStage s;
    // Closing `held` dropped the lock, so the file that was live a moment ago is now stale and
    // goes here.
    s.addDirectory(t.path());
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{link, user, "victim"}));
    // The stage's own files are locked: a sweep leaves them.
    s.create(t.path(), "y.txt").finish();
    EXPECT_EQ(sweepStaleTemporaries(t.path()), 0);
}

// Runs `body` in a child process; its exit status and standard error.
struct ChildResult {
    // Stays -1 for a child that did not exit by itself, which no exit status can equal.
    int status = -1;
    std::string err;
};

// The body runs in a forked copy of the test process, so it may raise signals or exit without
// ending the tests. The parent waits for the child before it reads the captured text.
ChildResult inChild(const std::function<void()>& body) {
    TempDir capture;
    const std::string errPath = capture.file("err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Created at once, so the parent finds an empty file when the child prints nothing.
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(e, 2);
        // A body that returns is followed by `_exit`, which runs no destructors or exit handlers:
        // the child must not tear down its copies of the parent's objects, such as the temporary
        // directories.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1. A status such as 128 + 15 = 143 for SIGTERM therefore
    // means that the handling caught the signal and exited by itself.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(errPath)};
}

TEST(Termination, SignalsAndUnexpectedExitsRemoveTheTemporaryFiles) {
    // The last two cases make the same call, `std::exit(1)`. Only markNormalExit before it keeps
    // status 1 and prints nothing; without it the exit counts as unexpected and becomes
    // kResourceStatus with a message.
    struct Case {
        const char* what;
        std::function<void()> stop;
        int status;
        std::string line;
    } cases[] = {
        {"SIGTERM", [] { ::raise(SIGTERM); }, 128 + SIGTERM, "prog: stopped by SIGTERM\n"},
        {"SIGPIPE", [] { ::raise(SIGPIPE); }, 128 + SIGPIPE, "prog: stopped by SIGPIPE\n"},
        {"SIGXFSZ", [] { ::raise(SIGXFSZ); }, 128 + SIGXFSZ, "prog: stopped by SIGXFSZ\n"},
        {"exit() from a library", [] { std::exit(1); }, kResourceStatus, "prog: could not go on\n"},
        {"the program's own exit", [] { markNormalExit(); std::exit(1); }, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        writeText(t.file("a.txt"), "old");
        const ChildResult r = inChild([&] {
            // Installed in the child, so the signal handling of the test process stays as it was.
            installTermination("prog", "could not go on");
            OutputStage s;
            TextWriter w(s, t.path(), "a.txt");
            w.text("new");
            // Pushes the text out of the writer, so the run is stopped with a partly written
            // temporary file.
            w.flush();
            // None of the stops should return; status 99 would reveal one that did. Neither a
            // signal nor `std::exit` unwinds this stack, so the stage's destructor cannot be what
            // removes the file.
            c.stop();
            ::_exit(99);
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(readText(t.file("a.txt")), "old");
    }
}

TEST(Termination, ASignalDuringTheRenamesWaitsForThem) {
    TempDir t;
    const ChildResult r = inChild([&] {
        installTermination("prog", "could not go on");
        OutputStage s;
        writeTextFile(s, t.path(), "a.txt", "new");
        {
            // While this object lives, a signal is noted but not acted on. SIGINT takes effect
            // when the scope ends, before the `_exit(99)` that follows.
            const SignalDeferral inside;
            ::raise(SIGINT);
            // Proof that the code after the signal still ran; the parent looks for this file.
            writeText(t.file("after-signal"), "reached");
        }
        ::_exit(99);
    });
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.err, "prog: stopped by SIGINT\n");
    EXPECT_EQ(readText(t.file("after-signal")), "reached");
    // a.txt is absent because the stage was never committed, and its temporary file was removed
    // when the deferred signal stopped the run.
    EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"after-signal"});
}

}  // namespace
