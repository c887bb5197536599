/*
 * Loads input matrices, or accepts those already in memory, and stops with a FileError naming the
 * file when values are too few or not finite. A matrix has to go through take before finite, which
 * indexes the data without a bounds check of its own. The load flag affects only whether take
 * reads the file, so both sources meet the same checks.
 */
#include "driver/input_reader.h"

#include <cmath>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/whole_number.h"

namespace kestrune {

namespace {

// Reads the file when loading; whether m then holds fewer than `needed` values.
bool takeShort(const InputReader& r, Matrix& m, const char* name, long long needed) {
    // Without load, m stays as the caller filled it and only its length is judged. More values
    // than needed are accepted.
    if (r.load) m = loadMatrix(r.path(name));
    return static_cast<long long>(m.data.size()) < needed;
}

std::string holds(const Matrix& m) { return "holds " + std::to_string(m.data.size()) + " values, "; }

}  // namespace

std::string nonFiniteName(double v) {
    // NaN has to be tested first: it is not greater than 0 and would otherwise be named
    // "-infinity".
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "+infinity" : "-infinity";
}

std::string InputReader::path(const char* name) const { return joinPath(dir, name); }

void InputReader::take(Matrix& m, const char* name, long long needed) const {
    if (takeShort(*this, m, name, needed))
        throw FileError(path(name), holds(m) + std::to_string(needed) + " are needed");
}

void InputReader::take(Matrix& m, const char* name, long long needed, const char* what) const {
    if (takeShort(*this, m, name, needed))
        throw FileError(path(name), holds(m) + "the model reads " + std::to_string(needed) + " (" + what + ")");
}

void InputReader::finite(const Matrix& m, const char* name, long long first, long long count) const {
    // Ascending order makes the message name the lowest faulty element. The caller keeps first +
    // count within the length that take confirmed, and a count of 0 checks nothing.
    for (long long k = first; k < first + count; ++k) {
        const double v = m.data[static_cast<std::size_t>(k)];
        if (!std::isfinite(v))
            throw FileError(path(name), "element " + std::to_string(k) + " is " + nonFiniteName(v) +
                                            "; the model reads it and needs a finite number");
    }
}

void InputReader::finiteFor(const Matrix& m, const char* name, long long k, const std::string& who) const {
    if (k >= static_cast<long long>(m.data.size())) return;
    const double v = m.data[static_cast<std::size_t>(k)];
    if (!std::isfinite(v))
        throw FileError(path(name), "element " + std::to_string(k) + " (" + who + ") is " + nonFiniteName(v) +
                                        "; the simulation reads it and needs a finite number");
}

int InputReader::whole(const Matrix& m, const char* name, long long k, const char* what) const {
    return wholeElement(m, path(name), k, what);
}

}  // namespace kestrune
