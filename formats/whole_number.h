// Numbers that stand for integers (switches, ages, dimensions) are stored as
// doubles in the input files and read as floor(v + 0.0001).
#pragma once

#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "formats/matrix_file.h"

namespace kestrune {

// The whole number a stored value stands for, as a double: floor(v + 0.0001)
// (NaN and the infinities as they are). The one place the rule is written.
inline double storedWhole(double v) { return std::floor(v + 0.0001); }

// floor(v + 0.0001), or empty when that is not a number or no int holds it.
std::optional<int> wholeNumber(double v);

// The int of a stored whole number its reader has already accepted
// (wholeNumber); INT_MIN for one no int holds, which the readers refuse.
inline int storedInt(double v) {
    const double f = storedWhole(v);
    return f >= INT_MIN && f <= INT_MAX ? static_cast<int>(f) : INT_MIN;
}

// A number as messages show it: at most ten significant digits ("%.10g"),
// so 1e300 reads "1e+300", never three hundred digits.
std::string shortNumber(double v);

// Why element k (<what>) of value v is refused as a whole number: "element k
// (<what>) is <v>, not a whole number an int can hold".
std::string notWholeReason(long long k, const char* what, double v);

// Element k of the matrix read from `path`, read as a whole number. Throws
// FileError naming path with notWholeReason.
int wholeElement(const Matrix& m, const std::string& path, long long k, const char* what);

}  // namespace kestrune
