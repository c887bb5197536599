// The [sweep] table of a runs file: values or a range, the grid of two
// parameters in order, and each mistake refused before anything runs.
#include <gtest/gtest.h>

#include <fstream>

#include "batch/runs_file.h"
#include "batch/sweep.h"
#include "base/errors.h"
#include "tests/common/test_dir.h"

using kestrune::readBatchFile;
using kestrune::testing::TempDir;

namespace {

const std::string kHead = "[sweep]\nprogram = \"kestrune45\"\ninputs = \"in.toml\"\noutput = \"sw\"\n";

// The caller owns the directory, because the paths in the result are resolved against it and the
// tests compare them with dir.file.
kestrune::BatchFile read(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("runs.toml");
    std::ofstream(path) << text;
    return readBatchFile(path);
}

// Returns the refusal's message without the file's path, after checking that the message starts
// with it, or "accepted" when nothing was refused.
std::string refusal(const std::string& text) {
    TempDir dir;
    try {
        read(dir, text);
    } catch (const kestrune::InputError& e) {
        const std::string m = e.what(), prefix = dir.file("runs.toml") + ": ";
        EXPECT_EQ(m.rfind(prefix, 0), 0u) << m;
        return m.substr(prefix.size());
    }
    return "accepted";
}

}  // namespace

TEST(Sweep, GridOfTwoParametersInOrder) {
    TempDir dir;
    const kestrune::BatchFile b = read(dir, kHead + "options = [\"--solver\", \"continuous\"]\n"
                                                   "[[sweep.parameter]]\nname = \"beta\"\nvalues = [0.95, 0.97]\n"
                                                   "[[sweep.parameter]]\nname = \"eMin\"\nfrom = 5000\nto = 6000\nsteps = 2\n");
    // An ASSERT, since the sweep is dereferenced below.
    ASSERT_TRUE(b.sweep);
    EXPECT_TRUE(b.runs.empty());
    const kestrune::SweepSpec& s = *b.sweep;
    EXPECT_EQ(s.inputsPath, dir.file("in.toml"));
    EXPECT_FALSE(s.ruleText);
    // steps counts the intervals, not the values: 5000 to 6000 in 2 steps of 500 gives three
    // values.
    EXPECT_EQ(s.parameters[1].values, (std::vector<double>{5000, 5500, 6000}));
    const std::vector<kestrune::SweepPoint> points = kestrune::sweepPoints(s);
    ASSERT_EQ(points.size(), 6u);
    // The last parameter varies fastest: beta stays at 0.95 while eMin goes through its three
    // values, then moves to 0.97, which makes 2 x 3 = 6 points.
    const std::vector<std::vector<double>> want = {{0.95, 5000}, {0.95, 5500}, {0.95, 6000},
                                                   {0.97, 5000}, {0.97, 5500}, {0.97, 6000}};
    for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_EQ(points[k].values, want[k]) << k;
        EXPECT_EQ(points[k].number, static_cast<int>(k) + 1);
    }
    // Points are numbered from 1 and the number is padded to three digits, so index 5 is run006.
    EXPECT_EQ(points[5].name, "run006");
    const kestrune::BatchRun run = kestrune::pointRun(s, points[5]);
    EXPECT_EQ(run.iofilesPath, dir.file("sw/run006/iofiles"));
    EXPECT_EQ(run.outputPath, dir.file("sw/run006/output"));
    // The sweep's rule_text, off when not given, comes first as an option; the sweep's own options
    // follow in their order.
    EXPECT_EQ(run.options, (std::vector<std::string>{"--rule-text=no", "--solver", "continuous"}));
}

TEST(Sweep, RangeEndsExactlyAtItsBounds) {
    TempDir dir;
    const kestrune::BatchFile b =
        read(dir, kHead + "rule_text = true\n[[sweep.parameter]]\nname = \"beta\"\nfrom = 0.95\nto = 0.97\nsteps = 3\n");
    const std::vector<double>& v = b.sweep->parameters[0].values;
    ASSERT_EQ(v.size(), 4u);
    // Compared exactly, not within a tolerance: both ends must be the very doubles written in the
    // file, although a step of 0.02 / 3 has no exact binary form and repeated adding could miss
    // 0.97.
    EXPECT_EQ(v.front(), 0.95);
    EXPECT_EQ(v.back(), 0.97);
    EXPECT_TRUE(v[0] < v[1] && v[1] < v[2] && v[2] < v[3]);
    EXPECT_EQ(kestrune::pointRun(*b.sweep, kestrune::sweepPoints(*b.sweep)[0]).options[0], "--rule-text=yes");
}

TEST(Sweep, RefusesMistakes) {
    const std::string beta = "[[sweep.parameter]]\nname = \"beta\"\nvalues = [0.95]\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {kHead + "[[sweep.parameter]]\nname = \"betta\"\nvalues = [1]\n",
         "sweep.parameter 1: 'betta' (line 6) is no parameter of kestrune45 (did you mean beta or delta?)"},
        {kHead + "[[sweep.parameter]]\nname = \"emin\"\nvalues = [1]\n",
         "sweep.parameter 1: 'emin' (line 6) is no parameter of kestrune45 (did you mean eMin or ageMin?)"},
        {kHead + "[[sweep.parameter]]\nname = \"beta\"\nvalues = []\n", "sweep.parameter 'beta': 'values' (line 7) is empty"},
        {kHead + "[[sweep.parameter]]\nname = \"beta\"\nfrom = 0.9\nto = 1\nsteps = 0\n",
         "sweep.parameter 'beta': 'steps' (line 9) is 0; it must be 1 or more"},
        {kHead + "[[sweep.parameter]]\nname = \"beta\"\nfrom = 0.9\nto = 1\n",
         "sweep.parameter 'beta' (line 5) has no 'steps'"},
        {kHead + "[[sweep.parameter]]\nname = \"beta\"\nvalues = [1]\nsteps = 2\n",
         "sweep.parameter 'beta' (line 5): give either values or from, to and steps"},
        {kHead + "[[sweep.parameter]]\nname = \"beta\"\nvalues = [\"0.9\"]\n",
         "sweep.parameter 'beta': 'values' (line 7) must hold numbers only"},
        {kHead + beta + beta, "sweep.parameter 'beta' (line 8) is swept twice"},
        {kHead + "[[sweep.parameter]]\nname = \"numSim\"\nvalues = [300, 300.5]\n",
         "sweep.parameter 'numSim' (line 5): value 300.5 is not a whole number; the program would read it as 300 and "
         "the tables would label the point 300.5"},
        {kHead, "sweep (line 1) has no [[sweep.parameter]] table"},
        {kHead + "threads = 2\n" + beta,
         "'threads' (line 5) is not a key of [sweep] (known: program, inputs, output, rule_text, options, parameter)"},
        {kHead + "options = [\"--rule-text=yes\"]\n" + beta,
         "sweep: option '--rule-text=yes' (line 5) is not allowed (inputs, output and rule_text are keys of the "
         "sweep; --help and --version end the program)"},
        {"[sweep]\nprogram = \"kestrune99\"\ninputs = \"a\"\noutput = \"b\"\n" + beta,
         "sweep: program 'kestrune99' (line 2) is neither kestrune45 nor kestrune20"},
        {kHead + beta + "[[run]]\nprogram = \"kestrune20\"\niofiles = \"sw/x/io\"\noutput = \"o\"\n",
         "run 1 writes into SW/x/io, which is the sweep's output SW or lies in it; the sweep needs an output "
         "directory of its own"},
    };
    for (const auto& c : cases) {
        std::string got = refusal(c.text), want = c.message;
        // The directories are the temporary directory's; compare from "sw".
        const auto at = got.find("/sw");
        // Only a case whose expected message holds SW is rewritten; the others are compared as
        // they come.
        if (want.find("SW") != std::string::npos && at != std::string::npos) {
            // Takes the text between the last blank before the first "/sw" and that "/sw" as the
            // root. In "writes into /t/x/sw/x/io" the root is /t/x, and the message becomes
            // "writes into SW/x/io".
            const auto start = got.rfind(' ', at) + 1;
            const std::string root = got.substr(start, at - start);
            // The 3 is the length of "/sw". Each pass removes one occurrence of the root, so the
            // loop ends once none is left.
            for (std::size_t p; (p = got.find(root + "/sw")) != std::string::npos;) got.replace(p, root.size() + 3, "SW");
        }
        EXPECT_EQ(got, want) << c.text;
    }
}

// The run's iofiles "." is the directory that holds sw. Writing into the parent of the sweep's
// output is accepted; the case above refuses a run only for a directory inside it.
TEST(Sweep, RunsBesideASweepMayShareItsParentDirectory) {
    TempDir dir;
    const kestrune::BatchFile b =
        read(dir, kHead + "[[sweep.parameter]]\nname = \"nu\"\nvalues = [2, 3]\n"
                          "[[run]]\nprogram = \"kestrune45\"\niofiles = \".\"\noutput = \"out\"\n");
    EXPECT_EQ(b.runs.size(), 1u);
    // Whole numbers in values are read as doubles.
    EXPECT_EQ(b.sweep->parameters[0].values, (std::vector<double>{2, 3}));
}
