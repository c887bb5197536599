/*
 * Reads and writes matrices of doubles in a binary format: a 128-byte header, 8 more bytes when
 * dimension words are present, then the values. Both readers pass the header through parseLayout,
 * which checks the promised size against the real one before memory is taken, and then bring the
 * values into host order. The writers share matrixHeader, so a staged file and an in-memory copy
 * of the same matrix have the same bytes. Writing to a path goes through an output stage that is
 * committed last.
 */
#include "formats/matrix_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/errors.h"
#include "formats/output_stage.h"
#include "formats/regular_file.h"
#include "base/paths.h"

namespace kestrune {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kDimensionBytes = 8;

// Works on a copy, so the header itself stays as read, and memcpy avoids any demand on the
// alignment of `at`.
int32_t readWord(const unsigned char* at, int reverseBytes, int reverseBits) {
    unsigned char word[4];
    std::memcpy(word, at, 4);
    reverseOrder(word, 4, reverseBytes, reverseBits);
    int32_t v;
    std::memcpy(&v, word, 4);
    return v;
}

void putWord(unsigned char* at, uint32_t v) {
    // Files are little-endian; the host is assumed little-endian as well.
    std::memcpy(at, &v, 4);
}

}  // namespace

// Works in place through a scratch of 16 bytes, so length must not exceed 16; the callers here use
// 4 and 8. With reverseBytes the bytes 00 00 00 02 become 02 00 00 00, which a little-endian host
// reads as 2.
unsigned char* reverseOrder(unsigned char* buffer, int length, int reverseBytes, int reverseBits) {
    unsigned char scratch[16];
    for (int i = 0; i < length; ++i) scratch[i] = reverseBytes ? buffer[length - 1 - i] : buffer[i];
    if (reverseBits) {
        for (int i = 0; i < length; ++i) {
            // Bit k moves to place 7 - k, so 0x01 becomes 0x80.
            unsigned char b = scratch[i], m = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (1u << k)) m |= static_cast<unsigned char>(1u << (7 - k));
            scratch[i] = m;
        }
    }
    std::memcpy(buffer, scratch, length);
    return buffer;
}

namespace {

// Where a matrix's data lie, as the header gives them, checked against the
// size of the whole file before anything else is read or allocated.
struct Layout {
    // The defaults describe a single value placed right after the 128 bytes, which is what a
    // header without dimension words means.
    int32_t rows = 1, cols = 1;
    std::size_t offset = kHeaderBytes;
    int reverseBytes = 0, reverseBits = 0;
    std::size_t count() const { return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols); }
};

// `header` holds the first min(size, 136) bytes of a file of `size` bytes.
Layout parseLayout(const unsigned char* header, std::uint64_t size, const std::string& path) {
    if (size == 0) throw FileError(path, "file is empty");
    if (size < kHeaderBytes)
        throw FileError(path, "file of " + std::to_string(size) +
                                  " bytes is shorter than the 128-byte matrix header");
    Layout m;
    // The two flags are tested as plain bytes because they have to be known before any word can be
    // decoded.
    m.reverseBytes = header[20] != 0 ? 1 : 0;
    m.reverseBits = header[24] != 0 ? 1 : 0;
    const int32_t dims = readWord(&header[60], m.reverseBytes, m.reverseBits);
    if (dims > 0) {
        if (size < kHeaderBytes + kDimensionBytes)
            throw FileError(path, "header promises dimension words but the file ends at byte " +
                                      std::to_string(size));
        // With one dimension cols stays 1, yet both words are still skipped, so the data start at
        // byte 136.
        m.rows = readWord(&header[128], m.reverseBytes, m.reverseBits);
        if (dims == 2) m.cols = readWord(&header[132], m.reverseBytes, m.reverseBits);
        m.offset += kDimensionBytes;
        if (m.rows < 0 || m.cols < 0)
            throw FileError(path, "negative dimension " + std::to_string(m.rows) + " x " +
                                      std::to_string(m.cols));
    }
    // Multiplied in 64 bits so that a large product is seen and not wrapped: 65536 x 65536 =
    // 4294967296 is above the limit of 2147483647.
    const long long count = static_cast<long long>(m.rows) * m.cols;
    if (count > std::numeric_limits<int32_t>::max())
        throw FileError(path, "dimensions " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                  " are too large");
    // The checks above ensure that size is at least the offset, so the subtraction cannot wrap.
    // Bytes beyond the promised values are accepted: 160 bytes with offset 136 hold 3 values,
    // enough for a 2 x 1 matrix.
    const std::uint64_t available = (size - m.offset) / sizeof(double);
    if (static_cast<std::uint64_t>(count) > available)
        throw FileError(path, "header promises " + std::to_string(count) + " values (" +
                                  std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                  "), file holds " + std::to_string(available));
    return m;
}

void reorderData(Matrix& m, const Layout& layout) {
    // Data already in host order are left alone, which spares a pass over large matrices.
    if (!layout.reverseBytes && !layout.reverseBits) return;
    auto* raw = reinterpret_cast<unsigned char*>(m.data.data());
    for (std::size_t i = 0; i < m.data.size(); ++i) reverseOrder(raw + 8 * i, 8, layout.reverseBytes, layout.reverseBits);
}

// Reads n bytes at offset; false on a short read (the file shrank).
bool readAt(int fd, void* to, std::size_t n, std::uint64_t offset) {
    auto* p = static_cast<unsigned char*>(to);
    while (n > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped, and
        // a call interrupted by a signal is repeated. A result of 0 is the end of the file. For n
        // = 0 nothing is read and the answer is true.
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

Matrix loadMatrix(const std::string& path) {
    const RegularFile file(path, "matrix file");
    const std::uint64_t size = file.size();
    unsigned char header[kHeaderBytes + kDimensionBytes] = {};
    // A file shorter than 136 bytes is read only as far as it goes; parseLayout then judges from
    // size whether that is enough.
    const std::size_t headerBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof header));
    if (!readAt(file.fd(), header, headerBytes, 0)) throw FileError(path, "read error");
    const Layout layout = parseLayout(header, size, path);

    Matrix m;
    m.rows = layout.rows;
    m.cols = layout.cols;
    try {
        // By now the count is known to fit in the file, so a damaged header cannot ask for more
        // memory than the file has data.
        m.data.resize(layout.count());
    } catch (const std::bad_alloc&) {
        throw ResourceError(path + ": out of memory for its " + std::to_string(layout.count()) + " values");
    }
    if (!readAt(file.fd(), m.data.data(), layout.count() * sizeof(double), layout.offset))
        throw FileError(path, "read error (the file ended before its " + std::to_string(layout.count()) +
                                  " values were read)");
    reorderData(m, layout);
    return m;
}

Matrix parseMatrix(const unsigned char* bytes, std::size_t size, const std::string& path) {
    const Layout layout = parseLayout(bytes, size, path);
    Matrix m;
    m.rows = layout.rows;
    m.cols = layout.cols;
    m.data.resize(layout.count());
    // An empty matrix may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (layout.count() > 0) std::memcpy(m.data.data(), bytes + layout.offset, layout.count() * sizeof(double));
    reorderData(m, layout);
    return m;
}

namespace {

// Returns how many bytes of `header` to write. The caller must pass it zeroed, since only some
// words are set; the zeros left at bytes 20 and 24 tell parseLayout that nothing is reversed.
std::size_t matrixHeader(unsigned char (&header)[136], int32_t rows, int32_t cols) {
    putWord(header + 0, 0xFFFFFFFFu);
    putWord(header + 8, 0xFFFFFFFFu);
    putWord(header + 16, 0xFFFFFFFFu);
    putWord(header + 28, 0xABCDEF01u);
    putWord(header + 32, 1);
    putWord(header + 40, 1);
    putWord(header + 44, 1008);
    putWord(header + 48, 8);
    putWord(header + 56, 1);
    putWord(header + 64, 1);
    putWord(header + 72, 128);
    // A 1 x 1 matrix gets no dimension words: the word at 60 stays 0 and parseLayout falls back to
    // its defaults.
    if (static_cast<long long>(rows) * cols == 1) return 128;
    putWord(header + 60, 1);
    putWord(header + 72, 136);
    putWord(header + 128, static_cast<uint32_t>(rows));
    // A single column is written with one dimension, while a single row needs two: 5 x 1 stores
    // just 5, but 1 x 5 stores 1 and 5.
    if (cols != 1) {
        putWord(header + 60, 2);
        putWord(header + 132, static_cast<uint32_t>(cols));
    }
    return 136;
}

}  // namespace

void saveMatrix(OutputStage& stage, const std::string& dir, const std::string& name, int32_t rows, int32_t cols,
                const double* data) {
    const std::string path = joinPath(dir, name);
    // Tested before the stage creates anything, so a refused matrix adds no file to it.
    if (rows < 0 || cols < 0) throw FileError(path, "cannot write a matrix with a negative dimension");
    unsigned char header[136] = {};
    const std::size_t headerBytes = matrixHeader(header, rows, cols);
    StagedFile& file = stage.create(dir, name);
    file.write(header, headerBytes);
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count > 0) file.write(data, count * sizeof(double));
    // Ends this file but does not commit the stage; that is left to the caller, who can gather
    // several files first.
    file.finish();
}

std::string matrixFileBytes(int32_t rows, int32_t cols, const double* data) {
    if (rows < 0 || cols < 0) throw InputError("cannot encode a matrix with a negative dimension");
    unsigned char header[136] = {};
    const std::size_t headerBytes = matrixHeader(header, rows, cols);
    std::string bytes(reinterpret_cast<const char*>(header), headerBytes);
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (count > 0) bytes.append(reinterpret_cast<const char*>(data), count * sizeof(double));
    return bytes;
}

void saveMatrix(const std::string& path, int32_t rows, int32_t cols, const double* data) {
    const OutputPath at = splitOutputPath(path);
    OutputStage stage;
    saveMatrix(stage, at.dir, at.name, rows, cols, data);
    // Reached only when the whole matrix was written, as an exception above skips it.
    stage.commit();
}

}  // namespace kestrune
