/*
 * Holds number formatting and file writing to what the C library's printf produces, byte for byte,
 * and checks that a file appears under its real name only after commit. One list of awkward values
 * feeds both the comparison of formatted strings and the test of a whole file. The remaining
 * writer tests abandon a writer, name a missing directory and run into a file-size limit, then
 * check the error or what is left on disk.
 */
#include "formats/text_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/errors.h"
#include "test_dir.h"

using namespace kestrune;
using kestrune::testing::readText;
using kestrune::testing::TempDir;

namespace {

// The reference result. DBL_MAX at 20 decimals needs 309 digits, a point, 20 decimals and perhaps
// a sign, 331 characters, so 512 is enough for the formats used here.
std::string viaPrintf(double v, int width, int precision) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
    return buf;
}

std::string viaFormat(double v, int width, int precision) {
    char buf[kMaxFixedChars];
    return std::string(buf, formatFixed(buf, v, width, precision));
}

std::vector<double> awkwardValues() {
    std::vector<double> v = {0.0,       -0.0,       1.0,        -1.0,        0.5,          1.5,
                             2.5,       -2.5,       0.125,      0.00005,     0.00015,      0.00025,
                             -0.00005,  1e-20,      -1e-20,     5e-21,       DBL_MIN,      -DBL_MIN,
                             4.9e-324,  DBL_MAX,    -DBL_MAX,   1e22,        1e23,         123456789.125,
                             2000000,   1999999.99999999, -100000,  0.1,     0.2,          0.3,
                             1.0 / 3,   2.0 / 3,    1e15 + 0.5, 9007199254740993.0, 0.99995, 0.999995,
                             NAN,       -NAN,       INFINITY,   -INFINITY,   std::nextafter(0.5, 1),
                             std::nextafter(0.5, 0), 50.50378, 202.015, 505037.75, 12345.6789,
                             0x1p63,    std::nextafter(0x1p63, 0), -0x1p63, 0x1p53 + 2, 0x1p52 + 0.5,
                             std::nextafter(1.0, 0), 0.99999999999999999999, 9.5e-21, 1e-30};
    // Halfway cases of the exact binary value at 4 and 8 decimals.
    for (int k = 1; k < 200; ++k) {
        v.push_back(k / 8.0 + 0.00005);
        v.push_back(k * 0.0001 + 0.00005);
        v.push_back(k / 1024.0);
        v.push_back(-k / 65536.0);
    }
    // Exact ties at p decimals: odd multiples of 2^-(p+1), alone and behind
    // an integer part, and their neighbours.
    for (int p = 0; p <= 20; ++p)
        for (double whole : {0.0, 1.0, 7.0, 12345.0, 4503599627370496.0 / 1024})
            for (int k = 1; k < 40; k += 2) {
                // For p = 1 and k = 1 the tie is 0.25, exactly halfway between 0.2 and 0.3, where
                // the result depends on the tie rule alone. Its neighbours one step below and
                // above must round down to 0.2 and up to 0.3.
                const double tie = whole + std::ldexp(k, -(p + 1));
                v.push_back(tie);
                v.push_back(-tie);
                v.push_back(std::nextafter(tie, 0));
                v.push_back(std::nextafter(tie, 1e300));
            }
    // The generator is local and has a fixed seed, so a second call yields the same list and a
    // mismatch can be reproduced.
    std::mt19937_64 gen(12345);
    std::uniform_int_distribution<uint64_t> bits;
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 20000; ++i) {
        uint64_t b = bits(gen);
        double d;
        std::memcpy(&d, &b, 8);
        v.push_back(d);                                     // any bit pattern
        v.push_back(unit(gen) * std::pow(10.0, i % 16 - 6));  // ordinary magnitudes
    }
    return v;
}

}  // namespace

TEST(FormatFixed, MatchesPrintfOnEveryKindOfValue) {
    struct Format {
        int width, precision;
    };
    const Format formats[] = {{22, 20}, {16, 4}, {12, 4}, {20, 8}, {10, 3}, {15, 5}, {20, 3}, {20, 5},
                              {10, 1},  {10, 5}, {5, 2},  {0, 6},  {10, 8}, {1, 0},  {0, 11}, {0, 19}};
    int mismatches = 0;
    for (double v : awkwardValues())
        for (const Format& f : formats) {
            const std::string want = viaPrintf(v, f.width, f.precision);
            const std::string got = viaFormat(v, f.width, f.precision);
            // The counter rises only when the strings differ, so the first nine mismatches are
            // printed and the rest merely counted, which keeps a broken formatter from flooding
            // the log.
            if (want != got && ++mismatches < 10)
                ADD_FAILURE() << "%" << f.width << "." << f.precision << "f of " << v << ": printf '" << want
                              << "' got '" << got << "'";
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(FormatInt, MatchesPrintf) {
    for (long long v : {0LL, 5LL, -1LL, 33LL, 200000LL, 1000000LL, -123456789LL, 2147483647LL})
        for (int width : {0, 1, 5, 10}) {
            char want[64], got[32];
            std::snprintf(want, sizeof want, "%*lld", width, v);
            EXPECT_EQ(std::string(got, formatInt(got, v, width)), want);
        }
}

TEST(TextWriter, WritesExactlyWhatFprintfWould) {
    TempDir dir;
    const auto values = awkwardValues();
    std::string expected;
    {
        TextWriter w(dir.file("out.txt"));
        TextBuffer block;
        for (std::size_t i = 0; i < values.size(); ++i) {
            char line[2048];
            std::snprintf(line, sizeof line, "%22.20f \n%16.4f %5d\n", values[i], values[i], static_cast<int>(i));
            expected += line;
            // Odd entries go through a reused TextBuffer and even ones straight to the writer, so
            // the test also covers the order in which the two routes reach the file. Without clear
            // the next append would repeat the earlier text.
            if (i % 2) {
                block.fixed(values[i], 22, 20);
                block.text(" \n");
                block.fixed(values[i], 16, 4);
                block.put(' ');
                block.integer(static_cast<long long>(i), 5);
                block.put('\n');
                w.append(block);
                block.clear();
            } else {
                w.fixed(values[i], 22, 20);
                w.text(" \n");
                w.fixed(values[i], 16, 4);
                w.printf(" %5d\n", static_cast<int>(i));
            }
        }
        w.commit();
    }
    const std::string got = readText(dir.file("out.txt"));
    // Equal sizes come first and stop the test if they fail, because this form of std::mismatch
    // reads expected for as long as got lasts and would run past a shorter string.
    ASSERT_EQ(got.size(), expected.size());
    const auto diff = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin()) << ": '"
                                         << got.substr(diff.first - got.begin(), 40) << "'";
}

TEST(TextWriter, ReplacesTheRealFileOnlyWhenComplete) {
    TempDir dir;
    const std::string path = dir.file("valueF.txt");
    writeTextFile(path, "previous run\n");
    {
        TextWriter w(path);
        w.text(std::string(3 << 20, 'x'));  // past the buffer: partly on disk already
        EXPECT_EQ(readText(path), "previous run\n");
        // destroyed without commit: an interrupted run
    }
    EXPECT_EQ(readText(path), "previous run\n");
    // One entry, valueF.txt itself: the abandoned writer's partial output is gone from the
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    {
        TextWriter w(path);
        w.text("new\n");
        w.commit();
    }
    EXPECT_EQ(readText(path), "new\n");
    try {
        TextWriter w(dir.file("missing/dir/a.txt"));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("missing/dir/a.txt"), std::string::npos);
    }
}

TEST(TextWriter, FailedWriteIsAnError) {
    // A full disk must fail loudly, never leave a short file under the real
    // name nor a temporary file. A file-size limit (with SIGXFSZ ignored) makes
    // every write past 1 MB fail, in a child process.
    TempDir dir;
    const std::string target = dir.file("t.txt");
    // The limit is set in a child because it holds for the whole process and would break later
    // writes of the test program. The child leaves through _exit, so it runs neither the
    // destructors nor the exit handlers it shares with the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The writer is destroyed while the exception unwinds, before the handler calls _exit, so
        // its destructor has run by the time the parent looks. Exit status 0 means the expected
        // message, 2 another one, and 1 that commit returned without an error.
        try {
            TextWriter w(target);
            w.text(std::string(2 << 20, 'y'));
            w.commit();
        } catch (const FileError& e) {
            ::_exit(std::string(e.what()) == target + ": write failed (File too large)" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}
