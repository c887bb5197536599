/*
 * Applies the storedWhole rule with a range check, and words the refusal when a value fails it.
 */
#include "formats/whole_number.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "base/errors.h"

namespace kestrune {

std::optional<int> wholeNumber(double v) {
    const double f = storedWhole(v);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; the
    // cast below would be undefined for it. A stored 2.99995 passes as 3.
    if (!(f >= INT_MIN && f <= INT_MAX)) return std::nullopt;
    return static_cast<int>(f);
}

std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

int wholeElement(const Matrix& m, const std::string& path, long long k, const char* what) {
    const double v = m.data[static_cast<std::size_t>(k)];
    const auto n = wholeNumber(v);
    if (!n) throw FileError(path, notWholeReason(k, what, v));
    return *n;
}

std::string notWholeReason(long long k, const char* what, double v) {
    return "element " + std::to_string(k) + " (" + what + ") is " + shortNumber(v) +
           ", not a whole number an int can hold";
}

}  // namespace kestrune
