/*
 * Pins the binary matrix format by the bytes saveMatrix writes and by what loadMatrix makes of
 * them. Several tests save a good matrix in a temporary directory, read it back as raw bytes,
 * change header words, length or bit order, write the result and load it. Others point the loader
 * at paths that are no regular file, or save over an earlier one. Failures have to arrive as a
 * FileError that names the file.
 */
#include "formats/matrix_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "base/errors.h"
#include "foreign_order.h"
#include "test_dir.h"

using namespace kestrune;
using kestrune::testing::readBytes;
using kestrune::testing::reorderFile;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;

namespace {

// Copied with memcpy because a cast pointer could be misaligned and would break the aliasing
// rules. Nothing checks the offset: the caller makes sure that four bytes follow it.
int32_t wordAt(const std::vector<unsigned char>& b, std::size_t off) {
    int32_t v;
    std::memcpy(&v, &b[off], 4);
    return v;
}

double doubleAt(const std::vector<unsigned char>& b, std::size_t off) {
    double v;
    std::memcpy(&v, &b[off], 8);
    return v;
}

std::vector<double> iota(int n) {
    std::vector<double> v(n);
    // Distinct multiples of a quarter, none of them zero: they are exact in binary, so comparisons
    // can be exact, and a misplaced or unread element shows.
    for (int i = 0; i < n; ++i) v[i] = 0.5 + i * 1.25;
    return v;
}

}  // namespace

TEST(MatrixFile, LayoutsFollowTheShape) {
    struct Case {
        int rows, cols;
        std::size_t size;
        int32_t dims, headerLength, word128, word132;
    };
    // Sizes are 136 bytes plus 8 per value, so 3 x 4 takes 136 + 96 = 232. A single number has no
    // dimension words and its value starts at 128, which also makes 136.
    const Case cases[] = {
        {1, 1, 136, 0, 128, 0, 0},  // a single number: no dimension words
        {5, 1, 176, 1, 136, 5, 0},  // a column
        {1, 5, 176, 2, 136, 1, 5},  // a row
        {3, 4, 232, 2, 136, 3, 4},
        {0, 1, 136, 1, 136, 0, 0},  // an empty panel
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        const auto data = iota(c.rows * c.cols);
        const std::string path = dir.file("m.fmt");
        saveMatrix(path, c.rows, c.cols, data.data());
        const auto b = readBytes(path);
        // Has to hold before the words are read, as wordAt would run past the end of a shorter
        // file.
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(wordAt(b, 0), -1);
        EXPECT_EQ(static_cast<uint32_t>(wordAt(b, 28)), 0xABCDEF01u);
        EXPECT_EQ(wordAt(b, 44), 1008);
        EXPECT_EQ(wordAt(b, 60), c.dims);
        EXPECT_EQ(wordAt(b, 72), c.headerLength);
        // Without dimensions, bytes 128 to 135 hold the number itself, so there are no words to
        // compare.
        if (c.dims > 0) {
            EXPECT_EQ(wordAt(b, 128), c.word128);
            EXPECT_EQ(wordAt(b, 132), c.word132);
        }
        const Matrix m = loadMatrix(path);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_EQ(m.cols, c.cols);
        EXPECT_EQ(m.data, data);
        // No temporary file, named after the target with the process id at its end, may remain
        // after a save.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp." + std::to_string(::getpid())));
    }
    // Element (1, 2) of a 3 x 4 matrix sits at 136 + 8 * (1 * 4 + 2).
    const auto data = iota(12);
    saveMatrix(dir.file("m.fmt"), 3, 4, data.data());
    EXPECT_EQ(doubleAt(readBytes(dir.file("m.fmt")), 184), data[6]);
}

TEST(MatrixFile, ReadsOtherByteAndBitOrders) {
    TempDir dir;
    // Includes a subnormal (3.0e-310) and a negative zero, whose bits are easily lost when a value
    // is converted instead of copied.
    const double values[] = {1.5, -2.25e300, 3.0e-310, 0.1, -0.0, 7};
    saveMatrix(dir.file("le.fmt"), 2, 3, values);
    const auto le = readBytes(dir.file("le.fmt"));
    // The mode is two flags: 1 reverses bytes, 2 reverses bits, 3 does both. 0 would be the file
    // as it was saved.
    for (int mode = 1; mode <= 3; ++mode) {
        const bool bytes = mode & 1, bits = mode & 2;
        SCOPED_TRACE("bytes=" + std::to_string(bytes) + " bits=" + std::to_string(bits));
        writeBytes(dir.file("o.fmt"), reorderFile(le, bytes, bits));
        const Matrix m = loadMatrix(dir.file("o.fmt"));
        ASSERT_EQ(m.rows, 2);
        ASSERT_EQ(m.cols, 3);
        // Compared by bits, because == takes -0.0 and 0.0 for equal and would miss a lost sign.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&m.data[i], &values[i], 8), 0) << i;
    }
    // A single number in big-endian order.
    saveMatrix(dir.file("one.fmt"), 1, 1, values);
    writeBytes(dir.file("o.fmt"), reorderFile(readBytes(dir.file("one.fmt")), true, false));
    EXPECT_EQ(loadMatrix(dir.file("o.fmt")).data, std::vector<double>{1.5});
}

TEST(MatrixFile, DimensionCountRules) {
    TempDir dir;
    const auto data = iota(6);
    saveMatrix(dir.file("m.fmt"), 2, 3, data.data());
    auto b = readBytes(dir.file("m.fmt"));
    b[28] = 0x12;  // another signature: ignored

    // Changes only the dimension count at offset 60. The header length, both dimension words and
    // all six values stay those of the 2 x 3 matrix, so what differs in the result comes from the
    // count alone.
    auto withDims = [&](int32_t dims) {
        auto c = b;
        std::memcpy(&c[60], &dims, 4);
        writeBytes(dir.file("x.fmt"), c);
        return loadMatrix(dir.file("x.fmt"));
    };
    Matrix m = withDims(1);  // column: the word at 132 (here 3) is ignored
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 1);
    EXPECT_EQ(m.data, (std::vector<double>{data[0], data[1]}));
    m = withDims(3);  // more than two dimensions reads as a column too
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 1);
    for (int32_t dims : {0, -4}) {  // a single number at offset 128
        m = withDims(dims);
        EXPECT_EQ(m.rows, 1);
        EXPECT_EQ(m.cols, 1);
        // The eight bytes at 128 are really the dimension words 2 and 3, here read together as one
        // double. The number means nothing, so its bits are compared with the same bytes of the
        // file.
        double first;
        std::memcpy(&first, &b[128], 8);
        EXPECT_EQ(std::memcmp(&m.data[0], &first, 8), 0);
    }
}

TEST(MatrixFile, MalformedFilesNameTheFile) {
    TempDir dir;
    const auto data = iota(6);
    saveMatrix(dir.file("good.fmt"), 2, 3, data.data());
    const auto good = readBytes(dir.file("good.fmt"));
    // Takes the bytes by value, so good stays intact for the rows that follow and calls can be
    // nested.
    auto setWord = [](std::vector<unsigned char> b, std::size_t off, int32_t v) {
        std::memcpy(&b[off], &v, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    // Each row breaks one rule. 100 bytes end inside the header and 131 inside the dimension
    // words; 2^30 x 2^30 values would need 2^63 bytes, more than a signed 64-bit size can hold;
    // the truncated file lacks the last byte of its sixth value.
    const Case cases[] = {
        {"empty.fmt", {}, "empty"},
        {"short.fmt", std::vector<unsigned char>(good.begin(), good.begin() + 100), "shorter than the 128-byte"},
        {"nodims.fmt", std::vector<unsigned char>(good.begin(), good.begin() + 131), "dimension words"},
        {"negrows.fmt", setWord(good, 128, -2), "negative dimension"},
        {"negcols.fmt", setWord(good, 132, -3), "negative dimension"},
        {"huge.fmt", setWord(setWord(good, 128, 1 << 30), 132, 1 << 30), "too large"},
        {"truncated.fmt", std::vector<unsigned char>(good.begin(), good.end() - 1), "promises 6 values"},
        {"scalar.fmt", std::vector<unsigned char>(good.begin(), good.begin() + 130), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        // With a dimension count of 0 the value would fill bytes 128 to 135, but the file stops
        // after 130. The row's empty reason is found in any message, so only the error and the
        // file name are tested for it.
        if (std::string(c.name) == "scalar.fmt") bytes = setWord(bytes, 60, 0);
        writeBytes(dir.file(c.name), bytes);
        try {
            loadMatrix(dir.file(c.name));
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), dir.file(c.name));
            EXPECT_NE(std::string(e.what()).find(dir.file(c.name)), std::string::npos);
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(loadMatrix(dir.file("missing.fmt")), FileError);
    std::filesystem::create_directory(dir.file("adir.fmt"));
    EXPECT_THROW(loadMatrix(dir.file("adir.fmt")), FileError);
    if (::geteuid() != 0) {  // root reads anything
        ::chmod(dir.file("good.fmt").c_str(), 0);
        EXPECT_THROW(loadMatrix(dir.file("good.fmt")), FileError);
    }
}

TEST(MatrixFile, SaveReportsAFileItCannotCreateAndKeepsTheOldOne) {
    TempDir dir;
    const double v[] = {1, 2};
    EXPECT_THROW(saveMatrix(dir.file("no/such/dir/m.fmt"), 2, 1, v), FileError);
    saveMatrix(dir.file("m.fmt"), 2, 1, v);
    const double w[] = {3, 4, 5};
    saveMatrix(dir.file("m.fmt"), 3, 1, w);  // replaces the earlier file
    EXPECT_EQ(loadMatrix(dir.file("m.fmt")).data, (std::vector<double>{3, 4, 5}));
    // One entry in the directory: neither the failed save nor the replacement left anything beside
    // m.fmt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What is not a regular file is refused by name before anything is read from
// it: a FIFO would block the reader forever, a device never ends.
TEST(MatrixFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo.fmt").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("adir.fmt"));
    // The loader has to judge what the link points to: the message expected below speaks of a
    // device, not of a link.
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.fmt"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.file("sock.fmt");
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero,
    // which the copy below includes.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    // Binding is what creates the socket's entry in the directory; nothing needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"fifo.fmt", "is a FIFO (named pipe), not a matrix file"},
        {"zero.fmt", "is a device, not a matrix file"},
        {"sock.fmt", "is a socket, not a matrix file"},
        {"adir.fmt", "is a directory, not a matrix file"},
        {"missing.fmt", "file not found"},
    };
    for (const auto& c : cases) {
        try {
            loadMatrix(dir.file(c.name));
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), dir.file(c.name) + ": " + c.reason);
        }
    }
    ::close(sock);
}

// A header is checked against the file's size before its data are read: a
// large sparse file whose header promises more than it holds is refused from
// its first 136 bytes.
TEST(MatrixFile, HeaderCheckedAgainstTheFileSizeFirst) {
    TempDir dir;
    const auto data = iota(6);
    saveMatrix(dir.file("big.fmt"), 2, 3, data.data());
    auto bytes = readBytes(dir.file("big.fmt"));
    // 2^29 x 2 is 2^30 values, or 8 GiB of data. The file is stretched below to 2^31 bytes after
    // the header, room for 268435456 values, a quarter of what is promised.
    const int32_t rows = 1 << 29, cols = 2;
    std::memcpy(&bytes[128], &rows, 4);
    std::memcpy(&bytes[132], &cols, 4);
    writeBytes(dir.file("big.fmt"), bytes);
    std::filesystem::resize_file(dir.file("big.fmt"), (2ULL << 30) + 136);  // 2 GB of holes
    try {
        loadMatrix(dir.file("big.fmt"));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("big.fmt") +
                                             ": header promises 1073741824 values (536870912 x 2), file holds "
                                             "268435456");
    }
}
