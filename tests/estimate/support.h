// Helpers of the model runners' tests: the committed examples, bitwise
// comparison of matrices, a line of a TOML text changed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/matrix_file.h"

namespace kestrune::testing {

inline std::string example(const std::string& program) { return std::string(KESTRUNE_EXAMPLES) + "/" + program; }
inline std::string exampleToml(const std::string& program) { return example(program) + "/" + program + ".toml"; }

inline bool sameBits(const Matrix& a, const Matrix& b) {
    return a.rows == b.rows && a.cols == b.cols && a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(double)) == 0;
}

// Equal bits (NaN where the other is the same NaN).
inline bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The example TOML text with the line "key = old" replaced by "key = value".
inline std::string changed(std::string text, const std::string& line, const std::string& replacement) {
    const std::size_t at = text.find("\n" + line + " ");
    EXPECT_NE(at, std::string::npos) << line;
    const std::size_t end = text.find('#', at + 1);
    text.replace(at + 1, end - at - 1, replacement + " ");
    return text;
}

}  // namespace kestrune::testing
