/*
 * Formats numbers and text fields for CSV and joins fields into lines, with quotes where the text
 * needs them.
 */
#include "formats/csv_writer.h"

#include <charconv>
#include <cmath>

namespace kestrune {

void appendCsvNumber(std::string& out, double v) {
    if (std::isnan(v)) return;
    // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so
    // to_chars cannot run out of room.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);  // "inf" and "-inf" for the infinities
    out.append(buf, r.ptr);
}

std::string csvNumber(double v) {
    std::string s;
    appendCsvNumber(s, v);
    return s;
}

std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += csvField(fields[i]);
    }
    return line + "\n";
}

}  // namespace kestrune
