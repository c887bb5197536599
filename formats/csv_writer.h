// The one way the tools write CSV: a number in the shortest form that reads
// back to the same double (std::to_chars: "0.1", "1e-05", "-0"), NaN as an
// empty field (what pandas and the export's readers take for a missing
// value), infinities as "inf" and "-inf"; a text field quoted only when it
// holds a comma, a quote or a line break.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

std::string csvNumber(double v);
// csvNumber(v) at the end of `out` (no string of its own: large tables).
void appendCsvNumber(std::string& out, double v);

// The field as CSV holds it: as it is, or in quotes with "" for a quote.
std::string csvField(const std::string& s);

// The fields joined by commas (each through csvField), ended by "\n".
std::string csvLine(const std::vector<std::string>& fields);

}  // namespace kestrune
