// A matrix from a CSV file: one matrix row per non-empty line, values
// separated by commas.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/matrix_file.h"

namespace kestrune {

// The largest CSV file read: about 200 million values of 17 digits.
constexpr std::uint64_t kMaxCsvBytes = std::uint64_t{4} << 30;

// Throws FileError naming the file and the line for a field that is not a
// number, a line with another number of fields than the first, or no rows;
// and, as every reader (formats/regular_file.h), for a file that is not a
// regular file or is larger than kMaxCsvBytes.
Matrix readCsvMatrix(const std::string& path);

// A field without its surrounding blanks (spaces, tabs, a CR of CRLF lines).
std::string trimCsvField(const std::string& s);

// Calls `line(text, number)` for each line of `text` that is not blank
// (numbered from 1, blank lines counted), for both CSV readers.
void forEachCsvLine(const std::string& text, const std::function<void(const std::string&, long long)>& line);

}  // namespace kestrune
