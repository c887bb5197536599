// The one commit of a tool's results: refusals before any work, and a
// directory left holding one result.
#include "formats/tool_results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/errors.h"
#include "tests/common/test_dir.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempDir;
using testing::writeText;

// The plan shared by the directory tests: two fixed result names plus a family matched by prefix
// and suffix, so fit_wealth.svg is owned and fit_x.csv is not. The directory out is not created
// here; the tests make it first.
ToolResultsPlan planIn(const TempDir& t, std::vector<std::string> inputs = {}) {
    ToolResultsPlan p;
    p.dir = t.file("out");
    p.names = {"estimates.csv", "summary.txt"};
    p.families = {{"fit_", ".svg"}};
    p.inputs = std::move(inputs);
    p.sync = false;
    return p;
}

// Each fixture plants one thing; the plan must be refused naming `names`.
struct Refusal {
    const char* what;
    std::function<std::vector<std::string>(const TempDir&)> plant;  // returns the tool's inputs
    const char* names;
};

TEST(ToolResults, RefusesBeforeAnyWork) {
    const std::vector<Refusal> cases = {
        {"the data file at a result's name",
         [](const TempDir& t) {
             writeText(t.file("out/estimates.csv"), "data");
             return std::vector<std::string>{t.file("out/estimates.csv")};
         },
         "out/estimates.csv: is a file the tool reads"},
        {"an input spelt through another path",
         [](const TempDir& t) {
             writeText(t.file("out/summary.txt"), "data");
             // alias/.. leads back to the parent of out, so the input is the very file at the
             // result's name although the two paths differ as text.
             fs::create_symlink(t.file("out"), t.file("alias"));
             return std::vector<std::string>{t.file("alias/../out/summary.txt")};
         },
         "out/summary.txt: is a file the tool reads"},
        {"an input reached through a linked directory",
         [](const TempDir& t) {
             writeText(t.file("out/summary.txt"), "data");
             // Here the last component matches but the directory differs in name; following the
             // link is what shows that both paths are one file.
             fs::create_directory_symlink(t.file("out"), t.file("linked"));
             return std::vector<std::string>{t.file("linked/summary.txt")};
         },
         "out/summary.txt: is a file the tool reads"},
        {"an input whose name is of a family the tool owns",
         [](const TempDir& t) {
             // fit_mine.svg is not among the fixed names, but a commit clears family members it
             // did not write, so an input with such a name would be lost.
             writeText(t.file("out/fit_mine.svg"), "<svg/>");
             return std::vector<std::string>{t.file("out/fit_mine.svg")};
         },
         "out/fit_mine.svg: is a file the tool reads"},
        {"a FIFO at a result's name",
         [](const TempDir& t) {
             ::mkfifo(t.file("out/summary.txt").c_str(), 0600);
             return std::vector<std::string>{};
         },
         "out/summary.txt: is a FIFO (named pipe), not a file the run can replace"},
        {"a directory at a result's name",
         [](const TempDir& t) {
             fs::create_directory(t.file("out/estimates.csv"));
             return std::vector<std::string>{};
         },
         "out/estimates.csv: is a directory, not a file the run can replace"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case keeps one planted obstacle from causing the next refusal.
        // The directory out has to exist before plant runs, since the planted files go into it.
        const TempDir t;
        fs::create_directory(t.file("out"));
        const std::vector<std::string> inputs = c.plant(t);
        try {
            // Construction alone has to throw; no write or commit follows.
            ToolResults out(planIn(t, inputs));
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
}

TEST(ToolResults, CommitLeavesOneResult) {
    const TempDir t;
    fs::create_directory(t.file("out"));
    // Two fixed names, one family member and two files the plan does not own: notes.txt, and
    // fit_x.csv, which has the prefix without the suffix.
    for (const char* earlier : {"estimates.csv", "summary.txt", "fit_shareOnFloor.svg", "notes.txt", "fit_x.csv"})
        writeText(t.file(std::string("out/") + earlier), "earlier");
    // The link's name matches the family, yet a link is neither removed nor followed; a write
    // through it would show in target.txt. It dangles until the next line creates the target.
    fs::create_symlink(t.file("target.txt"), t.file("out/fit_link.svg"));
    writeText(t.file("target.txt"), "kept");
    ToolResults out(planIn(t));
    out.write("estimates.csv", "new\n");
    out.write("fit_wealth.svg", "<svg/>\n");
    out.commit();
    EXPECT_EQ(readText(t.file("out/estimates.csv")), "new\n");
    EXPECT_EQ(readText(t.file("out/fit_wealth.svg")), "<svg/>\n");
    // The owned files this result does not write are gone; nothing else is touched.
    EXPECT_FALSE(fs::exists(t.file("out/summary.txt")));
    EXPECT_FALSE(fs::exists(t.file("out/fit_shareOnFloor.svg")));
    EXPECT_EQ(readText(t.file("out/notes.txt")), "earlier");
    EXPECT_EQ(readText(t.file("out/fit_x.csv")), "earlier");
    EXPECT_TRUE(fs::is_symlink(t.file("out/fit_link.svg")));
    EXPECT_EQ(readText(t.file("target.txt")), "kept");
}

TEST(ToolResults, OneFileRefusesItsInputAndAWriteOfAnInput) {
    const TempDir t;
    writeText(t.file("e.toml"), "program = 'kestrune45'\n");
    // ./e.toml and e.toml are two spellings of one file, so the output would replace its own
    // input.
    EXPECT_THROW(ToolResults(ToolResults::forFile(t.file("./e.toml"), {t.file("e.toml")}, "a file the tool reads")),
                 FileError);
    ToolResults out(ToolResults::forFile(t.file("m.csv"), {t.file("e.toml")}, "a file the tool reads", false));
    // The refusal comes from write itself and leaves the object usable: m.csv is still written and
    // committed, and the input keeps its bytes.
    EXPECT_THROW(out.write("e.toml", "x"), FileError);
    out.write("m.csv", "moment,value,variance\n");
    out.commit();
    EXPECT_EQ(readText(t.file("e.toml")), "program = 'kestrune45'\n");
    EXPECT_EQ(readText(t.file("m.csv")), "moment,value,variance\n");
}

}  // namespace
}  // namespace kestrune
