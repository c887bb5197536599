/*
 * Turns matrix files into Matrix values and back. loadMatrix reads the whole file into memory and
 * hands the bytes to parseMatrix, which decodes the header words, checks every claimed size
 * against the real length and only then allocates and copies the doubles. Byte and bit order are
 * corrected by reverseOrder, for header words and data alike. saveMatrix builds the header from
 * zeros, writes it with the data to a temporary file and renames that file to the requested path.
 * Failures leave as FileError carrying the caller's path, not the temporary one.
 */
#include "common/matrix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/errors.h"

namespace kestrune {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kDimensionBytes = 8;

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

// Reads errno at the moment of the call, so nothing that can change errno may run between the
// failure and this call.
std::string systemReason(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

}  // namespace

// The scratch array limits length to 16; the callers here pass 4 and 8. Mirroring works within
// each byte, for example 0x01 becomes 0x80, so it is independent of the byte reversal.
unsigned char* reverseOrder(unsigned char* buffer, int length, int reverseBytes, int reverseBits) {
    unsigned char scratch[16];
    for (int i = 0; i < length; ++i) scratch[i] = reverseBytes ? buffer[length - 1 - i] : buffer[i];
    if (reverseBits) {
        for (int i = 0; i < length; ++i) {
            unsigned char b = scratch[i], m = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (1u << k)) m |= static_cast<unsigned char>(1u << (7 - k));
            scratch[i] = m;
        }
    }
    std::memcpy(buffer, scratch, length);
    return buffer;
}

Matrix loadMatrix(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) throw FileError(path, "file not found");
        throw FileError(path, systemReason("cannot open file"));
    }
    // Checked before opening because fopen can succeed on a directory and fail only at the first
    // read, which would give a less useful message.
    if (S_ISDIR(st.st_mode)) throw FileError(path, "is a directory, not a matrix file");

    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw FileError(path, systemReason("cannot open file"));
    // Read the whole file: its real length bounds everything the header claims.
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // The error state has to be taken before fclose, after which the stream may no longer be used.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw FileError(path, "read error");
    return parseMatrix(bytes.data(), bytes.size(), path);
}

Matrix parseMatrix(const unsigned char* bytes, std::size_t size, const std::string& path) {
    if (size == 0) throw FileError(path, "file is empty");
    if (size < kHeaderBytes)
        throw FileError(path, "file of " + std::to_string(size) +
                                  " bytes is shorter than the 128-byte matrix header");

    // The flags are tested for nonzero before any reordering is known; a zero byte stays zero
    // under bit mirroring, so the test holds in either bit order.
    const int reverseBytes = bytes[20] != 0 ? 1 : 0;
    const int reverseBits = bytes[24] != 0 ? 1 : 0;
    const int32_t dims = readWord(&bytes[60], reverseBytes, reverseBits);

    Matrix m;
    // A dimension count of zero or less means a single number, so 1 x 1 stands and the data starts
    // right at byte 128.
    m.rows = 1;
    m.cols = 1;
    std::size_t offset = kHeaderBytes;
    if (dims > 0) {
        // Guards the reads of bytes 128 to 135 below.
        if (size < kHeaderBytes + kDimensionBytes)
            throw FileError(path, "header promises dimension words but the file ends at byte " +
                                      std::to_string(size));
        m.rows = readWord(&bytes[128], reverseBytes, reverseBits);
        // With one dimension the second word is skipped unread and cols stays 1, yet both words
        // count towards the offset.
        if (dims == 2) m.cols = readWord(&bytes[132], reverseBytes, reverseBits);
        offset += kDimensionBytes;
        if (m.rows < 0 || m.cols < 0)
            throw FileError(path, "negative dimension " + std::to_string(m.rows) + " x " +
                                      std::to_string(m.cols));
    }
    // Widened before multiplying, as two 32-bit dimensions can overflow 32 bits: 50000 x 50000 is
    // 2500000000, which the next test rejects.
    const long long count = static_cast<long long>(m.rows) * m.cols;
    if (count > std::numeric_limits<int32_t>::max())
        throw FileError(path, "dimensions " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                  " are too large");
    // A 2 x 3 file of 184 bytes gives (184 - 136) / 8 = 6 available values, just enough. Extra
    // bytes after the promised values are ignored.
    const std::size_t available = (size - offset) / sizeof(double);
    if (static_cast<unsigned long long>(count) > available)
        throw FileError(path, "header promises " + std::to_string(count) + " values (" +
                                  std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                  "), file holds " + std::to_string(available));

    m.data.resize(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(m.data.data(), bytes + offset, static_cast<std::size_t>(count) * sizeof(double));
    if (reverseBytes || reverseBits) {
        auto* raw = reinterpret_cast<unsigned char*>(m.data.data());
        for (long long i = 0; i < count; ++i) reverseOrder(raw + 8 * i, 8, reverseBytes, reverseBits);
    }
    return m;
}

void saveMatrix(const std::string& path, int32_t rows, int32_t cols, const double* data) {
    if (rows < 0 || cols < 0) throw FileError(path, "cannot write a matrix with a negative dimension");
    // Zero-filled, so the order flags at bytes 20 and 24 tell parseMatrix to take the numbers as
    // they are.
    unsigned char header[136] = {};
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
    const long long count = static_cast<long long>(rows) * cols;
    std::size_t headerBytes = 128;
    // Only 1 x 1 goes without dimension words. A column (cols == 1) stores one dimension but still
    // writes the second word, as zero, to keep the 136-byte header.
    if (count != 1) {
        putWord(header + 60, 1);
        putWord(header + 72, 136);
        putWord(header + 128, static_cast<uint32_t>(rows));
        if (cols != 1) {
            putWord(header + 60, 2);
            putWord(header + 132, static_cast<uint32_t>(cols));
        }
        headerBytes = 136;
    }

    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw FileError(path, systemReason("cannot create file"));
    bool ok = std::fwrite(header, 1, headerBytes, f) == headerBytes;
    if (ok && count > 0)
        ok = std::fwrite(data, sizeof(double), static_cast<std::size_t>(count), f) ==
             static_cast<std::size_t>(count);
    int savedErrno = errno;
    // fclose flushes buffered data, so a full disk may show up only here. An earlier write error
    // keeps its own errno, saved above.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        std::remove(tmp.c_str());
        errno = savedErrno;
        throw FileError(path, systemReason("write failed"));
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        savedErrno = errno;
        std::remove(tmp.c_str());
        errno = savedErrno;
        throw FileError(path, systemReason("cannot replace file"));
    }
}

}  // namespace kestrune
