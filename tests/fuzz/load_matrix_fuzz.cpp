// libFuzzer target: the matrix-file reader on arbitrary bytes must either
// return a matrix that the bytes really hold or throw FileError; never crash,
// read out of bounds or allocate more than the input justifies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/errors.h"
#include "formats/matrix_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const kestrune::Matrix m = kestrune::parseMatrix(data, size, "fuzz.fmt");
        const std::size_t n = static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols);
        if (m.rows < 0 || m.cols < 0 || m.data.size() != n || n * 8 > size) std::abort();
    } catch (const kestrune::FileError&) {
    }
    return 0;
}
