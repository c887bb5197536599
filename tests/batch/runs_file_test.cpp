// The batch's runs file: what it accepts, and each mistake it refuses before
// any run starts, with the run and the line named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/run_program.h"
#include "batch/runs_file.h"
#include "batch/status.h"
#include "base/errors.h"
#include "tests/common/test_dir.h"

using kestrune::readRunsFile;
using kestrune::BatchRun;
using kestrune::testing::TempDir;

namespace {

// The stream is a temporary destroyed at the end of its statement, so the text is written out and
// the file closed before the path is returned. A second call with the same directory replaces the
// file.
std::string writeRuns(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("runs.toml");
    std::ofstream(path) << text;
    return path;
}

// Gives the message with which readRunsFile refuses the text, less the file's path, which differs
// from one temporary directory to the next. The path is checked here, so the expected messages can
// leave it out.
std::string refusal(const std::string& text) {
    TempDir dir;
    try {
        readRunsFile(writeRuns(dir, text));
    } catch (const kestrune::InputError& e) {
        const std::string m = e.what();
        const std::string prefix = dir.file("runs.toml") + ": ";
        // rfind with position 0 can match only at the start, which makes this a test that the
        // message begins with the path.
        EXPECT_EQ(m.rfind(prefix, 0), 0u) << m;
        return m.substr(prefix.size());
    }
    // Equal to no expected message, so a text wrongly accepted fails the caller's comparison and
    // shows why.
    return "accepted";
}

}  // namespace

// Each run keeps its iofiles as written besides the resolved path: "a/iofiles" stays as it is for
// display, while iofilesPath has the file's directory in front. An absolute path is taken
// unchanged.
TEST(RunsFile, ReadsRunsInOrderWithPathsRelativeToTheFile) {
    TempDir dir;
    const std::string path = writeRuns(dir, R"(
[[run]]
program = "kestrune45"
iofiles = "a/iofiles"
output = "a/output"
options = ["--rule-text=no", "--threads", "3"]

[[run]]
program = "kestrune20"
iofiles = "/abs/io"
output = "../b/out/"
)");
    const std::vector<BatchRun> runs = readRunsFile(path);
    // An ASSERT, since the lines below index both runs and must not go on with fewer.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].program, "kestrune45");
    EXPECT_EQ(runs[0].iofiles, "a/iofiles");
    EXPECT_EQ(runs[0].iofilesPath, dir.path() + "/a/iofiles");
    EXPECT_EQ(runs[0].outputPath, dir.path() + "/a/output");
    EXPECT_EQ(runs[0].options, (std::vector<std::string>{"--rule-text=no", "--threads", "3"}));
    EXPECT_EQ(runs[1].program, "kestrune20");
    EXPECT_EQ(runs[1].iofilesPath, "/abs/io");
    // The ".." is resolved in the text alone, as these directories do not exist: from /t/x,
    // "../b/out/" becomes /t/b/out/, with its trailing slash kept.
    EXPECT_EQ(runs[1].outputPath,
              (std::filesystem::path(dir.path()).parent_path() / "b/out/").lexically_normal().string());
    // A run without an options key is accepted and gets an empty list.
    EXPECT_TRUE(runs[1].options.empty());
}

TEST(RunsFile, RefusesMistakesNamingRunAndLine) {
    const std::string run1 = "[[run]]\nprogram = \"kestrune45\"\niofiles = \"a\"\noutput = \"b\"\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {"", "holds no [[run]] table and no [sweep] table"},
        {"run = []\n", "holds no [[run]] table and no [sweep] table"},
        {"title = \"x\"\n" + run1, "'title' (line 1) is not a key of a batch file (known: run, sweep)"},
        {"run = 3\n", "'run' (line 1) must be a list of [[run]] tables"},
        {"[[run]\n", "line 1: Error while parsing table header: expected ']', saw '\\n'"},
        {run1 + "threads = 4\n", "'threads' (line 5) is not a key of run 1 (known: program, iofiles, output, options)"},
        {run1 + "[[run]]\niofiles = \"c\"\noutput = \"d\"\n", "run 2 (line 5) has no 'program'"},
        {"[[run]]\nprogram = \"kestrune45\"\niofiles = 7\noutput = \"b\"\n", "run 1: 'iofiles' (line 3) must be a string"},
        {"[[run]]\nprogram = \"kestrune45\"\niofiles = \"\"\noutput = \"b\"\n", "run 1: 'iofiles' (line 3) is empty"},
        {"[[run]]\nprogram = \"kestrune99\"\niofiles = \"a\"\noutput = \"b\"\n",
         "run 1: program 'kestrune99' (line 2) is neither kestrune45 nor kestrune20"},
        {run1 + "options = \"--rule-text=no\"\n", "run 1: 'options' (line 5) must be a list of strings"},
        {run1 + "options = [\"--progress\", 2]\n", "run 1: 'options' (line 5) must hold strings only"},
        {run1 + "options = [\"--output=x\"]\n",
         "run 1: option '--output=x' (line 5) is not allowed (iofiles and output are keys of the run; --help and "
         "--version end the program)"},
        {run1 + "options = [\"--help\"]\n",
         "run 1: option '--help' (line 5) is not allowed (iofiles and output are keys of the run; --help and "
         "--version end the program)"},
    };
    // The text is streamed so that a failure shows which case it was.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

// The panels go into iofiles, the text into output: two runs sharing either,
// however the directory is spelt, would overwrite each other's files.
TEST(RunsFile, RefusesRunsSharingADirectory) {
    // Run 1 is fixed: it reads and writes panels in a and puts its text in a/out. Run 2's two
    // directories are the parameters, so each pair below decides which of them collides.
    const auto two = [](const std::string& io2, const std::string& out2) {
        return "[[run]]\nprogram = \"kestrune45\"\niofiles = \"a\"\noutput = \"a/out\"\n"
               "[[run]]\nprogram = \"kestrune20\"\niofiles = \"" + io2 + "\"\noutput = \"" + out2 + "\"\n";
    };
    TempDir dir;
    std::filesystem::create_directories(dir.file("a"));
    // Makes "link" and "a" two names of one existing directory, a collision that comparing the
    // paths as text would miss.
    std::filesystem::create_directory_symlink(dir.file("a"), dir.file("link"));
    // In order: the same iofiles spelt differently, the same output, run 2's output in run 1's
    // iofiles, and the same iofiles reached through the link. The other directory of each pair is
    // free, so just one clash can cause the refusal.
    for (const auto& [io2, out2] : {std::pair{"./a/", "c"}, {"c", "a/out"}, {"c", "a"}, {"link", "d"}}) {
        try {
            readRunsFile(writeRuns(dir, two(io2, out2)));
            ADD_FAILURE() << io2 << " " << out2 << " accepted";
        } catch (const kestrune::InputError& e) {
            // Only the fixed part of the message is looked for, since the directory named differs
            // between the pairs.
            EXPECT_NE(std::string(e.what()).find("runs 1 and 2 both write into "), std::string::npos) << e.what();
        }
    }
    // A run may keep its text results beside its own inputs.
    EXPECT_NO_THROW(readRunsFile(writeRuns(dir, two("c", "c"))));
}

// Directories compared by what they will be, before either exists: every
// spelling of run 1's output o/a, and links (dangling ones included) that
// lead there, collide; neighbouring directories do not.
TEST(RunsFile, RefusesEverySpellingOfOneDirectoryBeforeItExists) {
    // Nothing creates o or o/a. The three links have relative targets, which are resolved from the
    // directory holding the link: dangling leads to o/a, chain reaches it through dangling, and
    // parent leads to o, so that parent/a is o/a.
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory_symlink("o/a", dir.file("dangling"));
    fs::create_directory_symlink("dangling", dir.file("chain"));
    fs::create_directory_symlink("o", dir.file("parent"));
    struct Case {
        std::string output;
        bool collides;
    };
    // The false cases mark the limits of the comparison: o/ab merely begins with the same text,
    // o/a/sub lies inside run 1's output without being it, and o/A differs in case.
    const std::vector<Case> cases = {
        {"o/a/", true},      {"./o//a", true},       {"o/./a/.", true},   {"o/b/../a", true},
        {dir.file("o/a"), true}, {"dangling", true}, {"chain/", true},    {"parent/a", true},
        {"o/ab", false},     {"o/a/sub", false},     {"o/A", false},      {"parent/b", false},
    };
    for (const Case& c : cases) {
        // The inputs io1 and io2 differ, so only the outputs can collide.
        const std::string text = "[[run]]\nprogram = \"kestrune45\"\niofiles = \"io1\"\noutput = \"o/a\"\n"
                                 "[[run]]\nprogram = \"kestrune45\"\niofiles = \"io2\"\noutput = \"" + c.output + "\"\n";
        try {
            readRunsFile(writeRuns(dir, text));
            // Reached only when the file was accepted, which is right just for the cases that do
            // not collide.
            EXPECT_FALSE(c.collides) << c.output << " accepted";
        } catch (const kestrune::InputError& e) {
            EXPECT_TRUE(c.collides) << c.output << ": " << e.what();
            // Whatever spelling run 2 used, the message names the resolved o/a. The semicolon
            // closes the match, so a longer path such as o/a/sub would not satisfy it.
            EXPECT_NE(std::string(e.what()).find("runs 1 and 2 both write into " + dir.file("o/a") + ";"),
                      std::string::npos)
                << c.output << ": " << e.what();
        }
    }
}

TEST(RunsFile, MissingFileIsNamed) {
    // The inner handler checks the text and throws again, because EXPECT_THROW has to see the
    // exception itself to check its type. If nothing is thrown, the macro fails.
    EXPECT_THROW(
        try { readRunsFile("/nonexistent/runs.toml"); } catch (const kestrune::InputError& e) {
            EXPECT_STREQ(e.what(), "/nonexistent/runs.toml: cannot open file");
            throw;
        },
        kestrune::InputError);
}

TEST(BatchStatus, CsvRowsInFileOrderWithQuotedFields) {
    const std::vector<kestrune::RunStatus> rows = {
        {1, "kestrune45", "a/io", "exact", 2, 0, 1.23456, ""},
        {2, "kestrune20", "dir,with \"comma\"", "continuous", 1, 2, 0.0004, "b/prefvec.fmt: file not found\nsecond line"},
    };
    EXPECT_EQ(kestrune::statusCsv(rows),
              "run,program,iofiles,solver,rank,exit,seconds,message\n"
              "1,kestrune45,a/io,exact,2,0,1.235,\n"
              "2,kestrune20,\"dir,with \"\"comma\"\"\",continuous,1,2,0,\"b/prefvec.fmt: file not found\nsecond line\"\n");
}

// Unlike the CSV, the table keeps three decimals (12.500) and turns a line break in a message into
// a blank, so each run stays on one line. A row without a message ends after its seconds, with no
// padding. The run with exit 2 is the one counted as failed.
TEST(BatchStatus, TableAlignsColumnsAndCountsFailures) {
    const std::vector<kestrune::RunStatus> rows = {
        {1, "kestrune45", "a", "exact", 1, 0, 12.5, ""},
        {10, "kestrune20", "longer/io", "continuous", 12, 2, 0.25, "broken\ninput"},
    };
    EXPECT_EQ(kestrune::statusTable(rows),
              "run  program     iofiles    solver      rank  exit  seconds  message\n"
              "  1  kestrune45  a          exact          1     0   12.500\n"
              " 10  kestrune20  longer/io  continuous    12     2    0.250  broken input\n"
              "2 runs: 1 succeeded, 1 failed\n");
}

// Each run's options go through its program's own parser before any run
// starts; a refusal names the run and the program's message.
TEST(RunsFile, OptionsCheckedByTheProgramsParser) {
    const struct {
        std::string program;
        std::vector<std::string> options;
        std::string message;  // empty: accepted
    } cases[] = {
        {"kestrune45", {"--rule-text=no", "--threads", "3", "--solver", "continuous", "--no-sync"}, ""},
        {"kestrune20", {"--manifest", "--progress"}, ""},
        {"kestrune45", {"--thread=2"}, "run 2: The following argument was not expected: --thread=2 (see kestrune45 --help)"},
        {"kestrune20", {"--threads", "abc"}, "run 2: --threads: abc is not a number (see kestrune20 --help)"},
        {"kestrune20", {"--rule-text=maybe"}, "run 2: --rule-text: maybe not in {yes,no} (see kestrune20 --help)"},
    };
    for (const auto& c : cases) {
        BatchRun batchRun;
        batchRun.program = c.program;
        batchRun.iofilesPath = "/nonexistent/io";  // only the options are looked at
        batchRun.outputPath = "/nonexistent/out";
        batchRun.options = c.options;
        try {
            // The 2 is the run's number, which the refusals repeat as "run 2". The directories
            // given above do not exist, so an accepted case also shows that the check does not
            // look at them.
            kestrune::checkRunOptions(batchRun, 2);
            EXPECT_EQ(c.message, "") << "accepted";
        } catch (const kestrune::InputError& e) {
            // Also catches a refusal of a case meant to be accepted, as its message is then
            // compared with the empty text.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}
