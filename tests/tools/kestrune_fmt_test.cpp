/*
 * Runs the program at KESTRUNE_FMT_EXE as a separate process and checks its exit status and the
 * files it leaves in a temporary directory. One test takes matrices from .fmt to CSV and back and
 * compares them with the starting values; the other expects status 2 for malformed CSV, a missing
 * file and an unknown subcommand. Both go through runTool, which sends each output stream to a
 * file that the test then reads.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>

#include "formats/matrix_file.h"
#include "test_dir.h"

using namespace kestrune;
using kestrune::testing::readText;
using kestrune::testing::TempDir;

namespace {

// Runs the tool through the shell; returns its exit status.
int runTool(const std::string& args, const std::string& stdoutFile, const std::string& stderrFile) {
    const std::string cmd = std::string(KESTRUNE_FMT_EXE) + " " + args + " >" + stdoutFile + " 2>" + stderrFile;
    const int rc = std::system(cmd.c_str());
    // A tool ended by a signal gives -1, which matches neither 0 nor 2, so a crash cannot pass for
    // an expected refusal.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(KestruneFmt, CsvRoundTripIsLossless) {
    TempDir dir;
    // Values that text output easily spoils: a negative zero, a subnormal (1e-310), a fraction
    // needing all 17 digits, and the non-finite ones.
    const double values[] = {0.1, -0.0, 1e-310, -2.5e300, 1.0 / 3, NAN, INFINITY, 42};
    for (auto [rows, cols] : {std::pair{2, 4}, std::pair{8, 1}, std::pair{1, 8}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        saveMatrix(dir.file("in.fmt"), rows, cols, values);
        ASSERT_EQ(runTool("to-csv " + dir.file("in.fmt"), dir.file("m.csv"), dir.file("err")), 0);
        const std::string csv = readText(dir.file("m.csv"));
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows);
        ASSERT_EQ(runTool("from-csv " + dir.file("m.csv") + " " + dir.file("out.fmt"), dir.file("o"), dir.file("err")), 0);
        const Matrix m = loadMatrix(dir.file("out.fmt"));
        EXPECT_EQ(m.rows, rows);
        EXPECT_EQ(m.cols, cols);
        for (int i = 0; i < 8; ++i) {
            // NaN equals nothing, itself included, so it is tested by kind; the rest are compared
            // by bytes, which also tells -0.0 from 0.0.
            if (std::isnan(values[i]))
                EXPECT_TRUE(std::isnan(m.data[i]));
            else
                EXPECT_EQ(std::memcmp(&m.data[i], &values[i], 8), 0) << i;
        }
    }
    // in.fmt still holds the matrix of the loop's last pass, hence 1 x 8.
    ASSERT_EQ(runTool("show " + dir.file("in.fmt"), dir.file("show"), dir.file("err")), 0);
    EXPECT_NE(readText(dir.file("show")).find("shape: 1 x 8"), std::string::npos);
}

TEST(KestruneFmt, BadCsvNamesTheLine) {
    TempDir dir;
    struct Case {
        const char* csv;
        const char* message;
    };
    for (const Case& c : {Case{"1,2\n3\n", "line 2 has 1 fields"}, Case{"1,2\n3,abc\n", "line 2, field 2"},
                          Case{"1,,2\n", "line 1, field 2"}}) {
        kestrune::testing::writeBytes(dir.file("bad.csv"),
                                      std::vector<unsigned char>(c.csv, c.csv + std::strlen(c.csv)));
        EXPECT_EQ(runTool("from-csv " + dir.file("bad.csv") + " " + dir.file("x.fmt"), dir.file("o"), dir.file("err")), 2);
        const std::string err = readText(dir.file("err"));
        EXPECT_NE(err.find("bad.csv"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(runTool("to-csv " + dir.file("missing.fmt"), dir.file("o"), dir.file("err")), 2);
    EXPECT_NE(readText(dir.file("err")).find("missing.fmt"), std::string::npos);
    EXPECT_EQ(runTool("frobnicate", dir.file("o"), dir.file("err")), 2);
}
