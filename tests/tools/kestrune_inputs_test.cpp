// kestrune-inputs: TOML files naming every parameter, to input directories and back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "test_dir.h"
#include "kestrune20/inputs.h"
#include "kestrune45/inputs.h"
#include "shell/model_registry.h"
#include "formats/named_inputs.h"

using namespace kestrune;
using kestrune::testing::readBytes;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Standard output is dropped and standard error kept in errFile for the message checks. The result
// is the exit status, or -1 if the tool did not exit normally.
int runInputsTool(const std::string& args, const std::string& errFile) {
    const std::string cmd = std::string(KESTRUNE_INPUTS_EXE) + " " + args + " >/dev/null 2>" + errFile;
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string examples(const std::string& program) {
    return std::string(KESTRUNE_EXAMPLES) + "/" + program + "/iofiles";
}

// Every file of dir `want` is in dir `got` with the same bytes.
void expectSameFiles(const std::string& want, const std::string& got) {
    // The loop alone would miss a surplus file in got, so the files of want are counted and the
    // two directories must hold equally many.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(want)) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(readBytes(e.path().string()), readBytes(got + "/" + name)) << name;
        ++n;
    }
    EXPECT_EQ(n, static_cast<std::size_t>(std::distance(fs::directory_iterator(got), fs::directory_iterator())));
}

// The temporary stream is closed at the end of the statement, so the text is on disk before a tool
// or reader opens the path.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The file with every number byte-reversed and the header's byte-order byte set.
void rewriteBigEndian(const std::string& path) {
    // The file must still be little-endian here: byte 60 is read as the low byte of the four-byte
    // dimension count, which has to happen before that field is reversed below.
    std::vector<unsigned char> b = readBytes(path);
    const int dims = b[60];
    const std::size_t data = dims == 0 ? 128 : 136;
    // The two four-byte fields at 128 and 132 exist only when the count is not 0. With a count of
    // 0 the data starts at 128, so only the field at 60 is reversed; otherwise all three are and
    // the data starts at 136.
    for (std::size_t at : {std::size_t{60}, std::size_t{128}, std::size_t{132}})
        if (at < data) std::reverse(b.begin() + at, b.begin() + at + 4);
    // From here on the file is a run of eight-byte doubles; the bound keeps the reversal inside
    // the buffer.
    for (std::size_t at = data; at + 8 <= b.size(); at += 8) std::reverse(b.begin() + at, b.begin() + at + 8);
    b[20] = 0xFF;
    kestrune::testing::writeBytes(path, b);
}

// Copies the bits instead of computing the value, since arithmetic gives no control over a NaN's
// sign and payload.
double nanWithPayload(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

}  // namespace

// describe, then make, gives every file back byte for byte: both demo sets.
TEST(KestruneInputs, DescribeThenMakeGivesTheDemoSetsBack) {
    for (const char* program : {"kestrune45", "kestrune20"}) {
        SCOPED_TRACE(program);
        TempDir dir;
        // Describing runs in this process, while making runs through the tool, so the round trip
        // also covers the tool's command line. The description names sample files by their path,
        // so the source directory has to stay in place until make has run.
        writeText(dir.file("set.toml"), inputs::describeInputs(knownModels(), examples(program)));
        ASSERT_EQ(runInputsTool("make " + dir.file("set.toml") + " " + dir.file("out"), dir.file("err")), 0)
            << readText(dir.file("err"));
        expectSameFiles(examples(program), dir.file("out"));
    }
}

// A set in the other byte order, with NaNs of their own bits in elements no
// program reads, comes back in the canonical little-endian layout.
TEST(KestruneInputs, ForeignByteOrderAndNanPayloadsComeBackCanonical) {
    TempDir dir;
    fs::copy(examples("kestrune45"), dir.file("canonical"));
    // Three kinds of NaN that differ only in their bits: a quiet one with payload 0x123, a quiet
    // one with the sign bit set, and a signalling one, whose top mantissa bit is clear.
    const double quietPayload = nanWithPayload(0x7ff8000000000123ULL);
    const double negativeNan = nanWithPayload(0xfff8000000000000ULL);
    const double signallingNan = nanWithPayload(0x7ff0000000000001ULL);
    // The elements changed here have to be ones the model does not read: a NaN in an element it
    // reads is refused, as the eMin case of the bad TOML table shows.
    Matrix agevec = loadMatrix(dir.file("canonical/agevec.fmt"));
    agevec.data[1] = quietPayload;
    saveMatrix(dir.file("canonical/agevec.fmt"), agevec.rows, agevec.cols, agevec.data.data());
    Matrix medexvec = loadMatrix(dir.file("canonical/medexvec.fmt"));
    medexvec.data[1] = negativeNan;
    medexvec.data[4] = signallingNan;
    saveMatrix(dir.file("canonical/medexvec.fmt"), medexvec.rows, medexvec.cols, medexvec.data.data());
    // The copy is taken after the NaNs are in place, so both directories hold the same values and
    // differ only in byte order.
    fs::copy(dir.file("canonical"), dir.file("foreign"));
    for (const auto& e : fs::directory_iterator(dir.file("foreign"))) rewriteBigEndian(e.path().string());
    // Guards the test itself: if the rewrite changed nothing, the comparison at the end would pass
    // without any foreign byte order having been read.
    ASSERT_NE(readBytes(dir.file("foreign/agevec.fmt")), readBytes(dir.file("canonical/agevec.fmt")));

    const std::string toml = inputs::describeInputs(knownModels(), dir.file("foreign"));
    // A plain TOML nan cannot carry a payload, so the value is written as a string of its 64 bits
    // in hexadecimal.
    EXPECT_NE(toml.find("ageMax = \"0x7ff8000000000123\""), std::string::npos) << toml;
    writeText(dir.file("set.toml"), toml);
    inputs::writeInputs(inputs::readInputs(knownModels(), dir.file("set.toml")), dir.file("out"));
    expectSameFiles(dir.file("canonical"), dir.file("out"));
}

// Values TOML writes in odd forms, held after the named elements of a
// parameter vector stored as a row, come back to the bit with the row shape.
TEST(KestruneInputs, OddNumbersExtraElementsAndShapesComeBack) {
    TempDir dir;
    fs::copy(examples("kestrune20"), dir.file("in"));
    Matrix prefvec = loadMatrix(dir.file("in/prefvec.fmt"));
    const double kInf = std::numeric_limits<double>::infinity();
    // Among these, 5e-324 is the smallest subnormal, 9007199254740994 is 2^53 + 2, and
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. The last value
    // is a signalling NaN with a payload.
    for (double v : {-0.0, 0.0, 5e-324, 9007199254740994.0, 9223372036854775808.0, 1e22, 1.0 / 3, -2.5e-300,
                     kInf, -kInf, std::nan(""), -std::nan(""), nanWithPayload(0x7ff4000000000abcULL)})
        prefvec.data.push_back(v);
    // Stored as one row of all the elements, so the file comparison below also fails if the shape
    // comes back as a column.
    saveMatrix(dir.file("in/prefvec.fmt"), 1, static_cast<int32_t>(prefvec.data.size()), prefvec.data.data());
    writeText(dir.file("set.toml"), inputs::describeInputs(knownModels(), dir.file("in")));
    inputs::writeInputs(inputs::readInputs(knownModels(), dir.file("set.toml")), dir.file("out"));
    expectSameFiles(dir.file("in"), dir.file("out"));
}

// Input sets the programs accept, with values the model does not use in the
// usual way: a switch outside its usual values, a whole number stored off a
// whole number, a sample file longer than the run reads or of another shape.
// Each is accepted by its program's own check, described with a comment
// saying how the program reads the value, and made back to the bit.
TEST(KestruneInputs, EverySetTheProgramsAcceptComesBackToTheBit) {
    struct Change {
        const char* file;
        int element;  // -1: append `value` `count` times; -2: store as numSim rows of numSimPeriods + 1
        // Not used when element is -2, which changes only the shape.
        double value;
        // Used only when element is -1.
        int count = 1;
    };
    struct Case {
        const char* what;
        const char* program;
        std::vector<Change> changes;
        const char* note;  // in the comment of the described value ("" for none)
    };
    // The notes also pin how halves are read: -0.5 becomes -1 and 10.5 becomes 10, so both go
    // down. Rounding halves away from zero would give 11 for the second, and cutting off the
    // fraction would give 0 for the first.
    const std::vector<Case> cases = {
        {"a switch of 2", "kestrune45", {{"swchvec.fmt", 0, 2}}, "2 is none of the usual values (0 or 1)"},
        {"a switch of -0.5", "kestrune20", {{"swchvec.fmt", 6, -0.5}}, "; read as -1; -1 is none of the usual values"},
        {"a three-way switch of 5", "kestrune20", {{"swchvec.fmt", 7, 5}}, "5 is none of the usual values (0 to 2)"},
        {"a negative bequest switch", "kestrune45", {{"swchvec.fmt", 8, -2}}, "(0 or more)"},
        {"a stored whole number off a whole", "kestrune45", {{"simvec.fmt", 1, 10.5}, {"job.fmt", 0, 7.25}},
         "read as 10"},
        {"panels and people files longer than the run", "kestrune45",
         {{"healsimh.fmt", -1, 0.5, 7}, {"pisim96.fmt", -1, 0.25}, {"xicdfsim.fmt", -1, 1, 3000}}, ""},
        {"a panel of another shape and a long return shock", "kestrune20",
         {{"mstatsim.fmt", -2, 0}, {"rorshk.fmt", -1, 0.01, 4}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::copy(examples(c.program), dir.file("in"));
        // Each change loads and saves its file anew, so several changes to one file would add up
        // in the order listed.
        for (const Change& ch : c.changes) {
            const std::string path = dir.file("in/") + ch.file;
            Matrix m = loadMatrix(path);
            if (ch.element >= 0) {
                m.data[static_cast<std::size_t>(ch.element)] = ch.value;
            } else if (ch.element == -1) {
                // The lengthened data is stored as a single column, whatever shape the file had
                // before; rows and cols must match the new length before saving.
                m.data.insert(m.data.end(), static_cast<std::size_t>(ch.count), ch.value);
                m.rows = static_cast<int32_t>(m.data.size());
                m.cols = 1;
            } else {
                // Only the shape in the header changes. The values keep their order and number, so
                // the file is as long as before but its rows and columns trade places.
                std::swap(m.rows, m.cols);
            }
            saveMatrix(path, m.rows, m.cols, m.data.data());
        }
        // The program's own check takes the set.
        if (std::string(c.program) == "kestrune45")
            EXPECT_NO_THROW(kestrune45::loadInputs(dir.file("in")));
        else
            EXPECT_NO_THROW(kestrune20::loadInputs(dir.file("in")));
        const std::string toml = inputs::describeInputs(knownModels(), dir.file("in"));
        // An empty note is found in any text, so cases without a note pass this check and rest on
        // the file comparison below.
        EXPECT_NE(toml.find(c.note), std::string::npos) << toml;
        writeText(dir.file("set.toml"), toml);
        ASSERT_EQ(runInputsTool("make " + dir.file("set.toml") + " " + dir.file("out"), dir.file("err")), 0)
            << readText(dir.file("err"));
        expectSameFiles(dir.file("in"), dir.file("out"));
    }
}

// A table of bad TOML files: each error names the file and the key, and the
// tool exits with 2 having written nothing.
TEST(KestruneInputs, BadTomlIsRefusedByKeyAndNothingIsWritten) {
    TempDir dir;
    inputs::DescribeOptions inlined;
    // Writes the coefficient matrices as arrays into the TOML text, so that the patterns for
    // mu_mean and yprof have something to edit.
    inlined.inlineCoefficients = true;
    const std::string good = inputs::describeInputs(knownModels(), examples("kestrune45"), inlined);
    // Sits beside bad.toml, where the relative path of the csv case looks for it. Its 2 x 2 = 4
    // values fall short of the 66 the model reads.
    writeText(dir.file("yprof.csv"), "1, 2\n3, 4\n");
    struct Case {
        const char* what;
        std::string from, to;  // regular expression, replacement
        std::string message;
    };
    // The messages give sample paths in absolute, normalised form, so the expected text has to be
    // built the same way.
    const std::string iofiles = fs::absolute(examples("kestrune45")).lexically_normal().string();
    const std::vector<Case> cases = {
        {"unknown key", R"(\nbeta = )", "\nbetta = 1\nbeta = ",
         "'prefvec.betta' (line 11) is not a key of [prefvec] (did you mean beta or delta? known: delta, beta, nu, "
         "omega, bequestWeight, K0, extra, shape)"},
        {"unknown table", R"(\n\[sample\])", "\n[extras]\nx = 1\n[sample]",
         "'extras' (line 612) is not a key of a named-inputs file (known: program, job, prefvec, asstvec, agevec, "
         "swchvec, simvec, medexvec, coefficients, sample)"},
        {"missing key", R"(\nbeta = [^\n]*)", "", "prefvec.beta: missing"},
        {"missing table", R"(\n\[job\][^\n]*\n[^\n]*)", "", "job: missing (the table of job.fmt)"},
        {"missing program", R"(\nprogram = [^\n]*)", "", "program: missing"},
        {"other program", R"(program = "kestrune45")", R"(program = "kestrune99")",
         "program: \"kestrune99\" is neither kestrune45 nor kestrune20"},
        {"string for a number", R"(\nnu = 3)", "\nnu = \"3\"", "prefvec.nu: expected a number, found a string"},
        {"boolean for a switch", R"(switchTax = 1)", "switchTax = true",
         "swchvec.switchTax: expected a number, found a boolean"},
        {"switch no int holds", R"(switchMor = 1)", "switchMor = 3e9",
         "swchvec.switchMor: is 3000000000, not a whole number an int can hold"},
        {"NaN the model reads", R"(eMin = 5800)", "eMin = nan",
         "asstvec.eMin: is NaN; the model reads it and needs a finite number"},
        {"negative size", R"(numSim = 3000)", "numSim = -1", "simvec.numSim: is -1; it must be 0 or more"},
        {"ragged rows", R"(mu_mean = \[\n  \[-9, -8.4, -8.95, -8.35\])", "mu_mean = [\n  [-9, -8.4, -8.95]",
         "coefficients.mu_mean: row 1 has 4 values, row 0 has 3; a matrix needs rows of one length"},
        {"too few values", R"(\nyprof = \[[\s\S]*?\n\])", "\nyprof = [1, 2]",
         "coefficients.yprof: holds 2 x 1 = 2 values; the model reads 66"},
        {"too few values in a csv file", R"(\nyprof = \[[\s\S]*?\n\])", "\nyprof = \"yprof.csv\"",
         "coefficients.yprof: holds 2 x 2 = 4 values; the model reads 66"},
        {"sample shorter than the simulation size", R"(numSim = 3000)", "numSim = 3001",
         "sample.pisim96: holds 3000 x 1 = 3000 values; it needs one per individual, numSim = 3001"},
        {"panel of fewer periods", R"(numSimPeriods = 10)", "numSimPeriods = 11",
         "sample.healsimh: holds 11 x 3000 = 33000 values; a panel is numSimPeriods + 1 = 12 rows of numSim = 3000"},
        {"missing file", R"(/healsimw.fmt")", "/nope.fmt\"",
         "sample.healsimw: " + iofiles + "/nope.fmt: file not found"},
        {"neither .fmt nor .csv", R"(/xicdfsim.fmt")", "/xicdfsim.txt\"", "is neither a .fmt nor a .csv file"},
        {"table for a file", R"(\nepscdfsim = [^\n]*)", "\nepscdfsim = { path = \"x.fmt\" }",
         "sample.epscdfsim: expected a path to a .fmt or .csv file or an array of numbers, found a table"},
        {"syntax error", R"(\nbeta = )", "\nbeta = = ", "line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the first match only keeps each case to a single fault, even where the pattern
        // would match again further down.
        const std::string bad = std::regex_replace(good, std::regex(c.from), c.to, std::regex_constants::format_first_only);
        // A pattern that no longer matches the description would leave a good file, so this
        // reports the stale case by itself.
        ASSERT_NE(bad, good);
        const std::string toml = dir.file("bad.toml");
        writeText(toml, bad);
        try {
            // The library is called directly, which keeps the many cases quick; the tool's own
            // handling is checked once after the loop. Only FileError is caught, so any other
            // exception fails the test.
            inputs::readInputs(knownModels(), toml);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            const std::string msg = e.what();
            // Searching backwards from position 0 can match only at the start, so the message has
            // to begin with the path of the TOML file.
            EXPECT_EQ(msg.rfind(toml + ": ", 0), 0u) << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
    }
    // The tool itself: status 2, the message on standard error, no directory made.
    writeText(dir.file("bad.toml"), std::regex_replace(good, std::regex("numSim = 3000"), "numSim = -1"));
    EXPECT_EQ(runInputsTool("make " + dir.file("bad.toml") + " " + dir.file("out"), dir.file("err")), 2);
    EXPECT_EQ(readText(dir.file("err")),
              "kestrune-inputs: " + dir.file("bad.toml") + ": simvec.numSim: is -1; it must be 0 or more\n");
    // The refusal has to come before the output directory is created.
    EXPECT_FALSE(fs::exists(dir.file("out")));
}

// Parameter values where the model's arithmetic is undefined: refused under
// their key by the programs' own domain tables, a shock parameter only while
// its switch is on.
TEST(KestruneInputs, ParametersOutsideTheirDomainsAreRefusedByKey) {
    TempDir dir;
    inputs::DescribeOptions inlined;
    inlined.inlineCoefficients = true;
    struct Case {
        const char* program;
        // Applied in order, each to the result of the one before, so a case can set a bad value
        // and also switch off the shock that uses it.
        std::vector<std::pair<std::string, std::string>> edits;  // regular expression, replacement
        std::string message;  // empty: accepted
    };
    // The part [^ ]* takes the old value up to the next space, so the table need not know the demo
    // values. Cases come in pairs: rhoHC = 1.5 is refused while switchZeta is 1 and accepted once
    // it is 0. A rhoHC of 1 lies outside the range too, yet passes when sigma_xi_sq is 0. In the
    // same way sigma_r = -0.1 is accepted when switchRor is 2.
    const std::vector<Case> cases = {
        {"kestrune45", {{R"(sigma_xi_sq = [^ ]*)", "sigma_xi_sq = -0.35"}},
         "medexvec.sigma_xi_sq: is -0.35; it must be 0 or more"},
        {"kestrune45", {{R"(K0 = [^ ]*)", "K0 = -1"}}, "prefvec.K0: is -1; it must be 0 or more"},
        {"kestrune45", {{R"(rhoHC = [^ ]*)", "rhoHC = 1.5"}},
         "medexvec.rhoHC: is 1.5; the shock's discretisation needs 0 <= rhoHC < 1 when switchZeta is 1"},
        {"kestrune45", {{R"(rhoHC = [^ ]*)", "rhoHC = 1.5"}, {"switchZeta = 1", "switchZeta = 0"}}, ""},
        {"kestrune45", {{R"(rhoHC = [^ ]*)", "rhoHC = 1"}, {R"(sigma_xi_sq = [^ ]*)", "sigma_xi_sq = 0"}}, ""},
        {"kestrune20", {{R"(sigma_epsilon_sq = [^ ]*)", "sigma_epsilon_sq = -1e-9"}},
         "medexvec.sigma_epsilon_sq: is -1e-09; it must be 0 or more"},
        {"kestrune20", {{R"(eMin = [^ ]*)", "eMin = -100"}}, "asstvec.eMin: is -100; it must be 0 or more"},
        {"kestrune20", {{R"(sigma_r = [^ ]*)", "sigma_r = -0.1"}},
         "asstvec.sigma_r: is -0.1; the shock's discretisation needs a standard deviation of 0 or more when "
         "switchRor is 1"},
        {"kestrune20", {{R"(sigma_r = [^ ]*)", "sigma_r = -0.1"}, {"switchRor = 1", "switchRor = 2"}}, ""},
    };
    for (const Case& c : cases) {
        // Accepted cases have no message to show, so the trace names them by their first edit.
        SCOPED_TRACE(c.message.empty() ? c.edits.front().second + " (accepted)" : c.message);
        std::string text = inputs::describeInputs(knownModels(), examples(c.program), inlined);
        for (const auto& [from, to] : c.edits) {
            const std::string edited = std::regex_replace(text, std::regex(from), to, std::regex_constants::format_first_only);
            // Checked after every edit, since a second edit that missed would leave the switch on
            // and test something else.
            ASSERT_NE(edited, text);
            text = edited;
        }
        const std::string toml = dir.file("set.toml");
        writeText(toml, text);
        try {
            inputs::readInputs(knownModels(), toml);
            // Reached only when nothing was thrown, which is right just for the cases with an
            // empty message.
            EXPECT_TRUE(c.message.empty()) << "accepted";
        } catch (const FileError& e) {
            // The whole message is compared here, not a part of it. A case meant to be accepted
            // also fails here if it is refused.
            EXPECT_EQ(std::string(e.what()), toml + ": " + c.message);
        }
    }
}

// Coefficients from a CSV file, relative to the TOML file; describe of a
// directory without an input set is refused.
TEST(KestruneInputs, CsvCoefficientsAndDirectoriesWithoutASet) {
    TempDir dir;
    const Matrix yprof = loadMatrix(examples("kestrune45") + "/yprof.fmt");
    std::string csv;
    for (int32_t i = 0; i < yprof.rows; ++i) {
        char line[128];
        // Seventeen significant digits bring every finite double back exactly, which the byte
        // comparison at the end relies on. Two such numbers take at most 24 characters each, so
        // the line fits the buffer with room to spare.
        std::snprintf(line, sizeof line, "%.17g, %.17g\n", yprof.data[2 * i], yprof.data[2 * i + 1]);
        csv += line;
    }
    // The CSV file goes into a subdirectory of the TOML file's own directory, so its path resolves
    // only if it is taken from there and not from the working directory.
    fs::create_directories(dir.file("sub"));
    writeText(dir.file("sub/yprof.csv"), csv);
    inputs::DescribeOptions inlined;
    inlined.inlineCoefficients = true;
    // The lazy [\s\S]*? crosses line ends, which a dot would not, and stops at the first closing
    // bracket that begins a line, so just the yprof array is replaced.
    const std::string toml = std::regex_replace(inputs::describeInputs(knownModels(), examples("kestrune45"), inlined),
                                                std::regex(R"(\nyprof = \[[\s\S]*?\n\])"), "\nyprof = \"sub/yprof.csv\"");
    writeText(dir.file("set.toml"), toml);
    inputs::writeInputs(inputs::readInputs(knownModels(), dir.file("set.toml")), dir.file("out"));
    expectSameFiles(examples("kestrune45"), dir.file("out"));

    // By now the directory holds the TOML file and two subdirectories, but no matrix file of its
    // own, so neither of the two files that mark an input set is found.
    EXPECT_EQ(runInputsTool("describe " + dir.path(), dir.file("err")), 2);
    EXPECT_EQ(readText(dir.file("err")), "kestrune-inputs: " + dir.path() +
                                             ": holds no input set (neither mu_mean.fmt nor mnlnmxs.fmt)\n");
}

// The committed demo sets are what make writes from the committed TOML files
// (the generators build their model files from the same text).
TEST(KestruneInputs, CommittedDemoTomlFilesMakeTheCommittedSets) {
    for (const char* program : {"kestrune45", "kestrune20"}) {
        SCOPED_TRACE(program);
        TempDir dir;
        // The TOML file lies beside the iofiles directory that it has to reproduce. Editing either
        // one without the other makes this test fail.
        const std::string toml = std::string(KESTRUNE_EXAMPLES) + "/" + program + "/" + program + ".toml";
        ASSERT_EQ(runInputsTool("make " + toml + " " + dir.file("out"), dir.file("err")), 0) << readText(dir.file("err"));
        expectSameFiles(examples(program), dir.file("out"));
    }
}
