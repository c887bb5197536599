// Matrix files (.fmt): one matrix of doubles behind a 128-byte header and,
// unless the matrix is a single number, two 32-bit dimension words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/matrix.h"

namespace kestrune {

// Reorders one stored number of `length` bytes in place (byte-reversed when
// reverseBytes, every byte bit-mirrored when reverseBits); returns buffer.
unsigned char* reverseOrder(unsigned char* buffer, int length, int reverseBytes, int reverseBits);

// Reads a matrix file. Throws FileError naming the file when it is missing,
// cannot be opened or read, is not a regular file (a directory, FIFO, device
// or socket is refused before anything is read from it), is shorter than its
// header, has a negative dimension, or is shorter than its dimensions promise.
// The header is checked against the file's size before any data is read or
// allocated; ResourceError (naming the file) when the data do not fit in memory.
Matrix loadMatrix(const std::string& path);

// The same, on the bytes of a whole file already in memory; `name` is the file
// name the errors carry.
Matrix parseMatrix(const unsigned char* bytes, std::size_t size, const std::string& name);

class OutputStage;

// Writes rows x cols doubles as a little-endian matrix file dir/name into the
// stage: complete under its temporary name, put in place by the stage's
// commit. Throws FileError when it cannot be created or written.
void saveMatrix(OutputStage& stage, const std::string& dir, const std::string& name, int32_t rows, int32_t cols,
                const double* data);

// The same for a single file, put in place (fsync, rename) when complete.
void saveMatrix(const std::string& path, int32_t rows, int32_t cols, const double* data);

// The bytes of the file saveMatrix writes for rows x cols doubles (the
// digest of a matrix held in memory is that of its file).
std::string matrixFileBytes(int32_t rows, int32_t cols, const double* data);

}  // namespace kestrune
