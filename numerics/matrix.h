// A matrix of doubles, row-major: the in-memory form of every input and
// panel (formats/matrix_file.h reads and writes it).
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune {

struct Matrix {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<double> data;  // rows * cols doubles, row-major
};

}  // namespace kestrune
