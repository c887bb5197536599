// Matrix files (.fmt): one matrix of doubles behind a 128-byte header and,
// unless the matrix is a single number, two 32-bit dimension words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune {

struct Matrix {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> data;  // rows * cols doubles, row-major
};

// Reorders one stored number of `length` bytes in place (byte-reversed when
// reverseBytes, every byte bit-mirrored when reverseBits); returns buffer.
unsigned char* reverseOrder(unsigned char* buffer, int length, int reverseBytes, int reverseBits);

// Reads a matrix file. Throws FileError naming the file when it cannot be
// opened or read, is a directory, is shorter than its header, has a negative
// dimension, or holds fewer doubles than its dimensions promise.
Matrix loadMatrix(const std::string& path);

// The same, on the bytes of a whole file already in memory; `name` is the file
// name the errors carry.
Matrix parseMatrix(const unsigned char* bytes, std::size_t size, const std::string& name);

// Writes rows x cols doubles as a little-endian matrix file. The file is
// written under a temporary name in the same directory and renamed into place
// when complete. Throws FileError when it cannot be created or written.
void saveMatrix(const std::string& path, int32_t rows, int32_t cols, const double* data);

}  // namespace kestrune
