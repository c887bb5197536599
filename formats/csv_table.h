// A CSV table with a header line: named columns of text fields, each row
// with the line it came from (fields may be quoted, "" inside quotes is one
// quote; no line breaks inside a field).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/csv_matrix.h"

namespace kestrune {

struct CsvTable {
    std::string file;
    long long headerLine = 0;  // the file's line of the header
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each row's fields, trimmed, in header order
    std::vector<long long> lines;                // the file's line of each row (the header is line 1 or later)
    // The index of the named column, -1 when the header has none.
    int column(const std::string& name) const;
};

struct CsvTableOptions {
    bool comments = false;                 // lines whose first non-blank is '#' skipped
    std::uint64_t maxBytes = kMaxCsvBytes;  // the largest file read
};

// Reads the file (empty lines skipped). Throws FileError naming the file
// and the line for a header with an empty or repeated name, a row with
// another number of fields than the header, an unclosed quote, or no header;
// and, as every reader, for a file that is not regular or is larger than
// options.maxBytes.
CsvTable readCsvTable(const std::string& path, const CsvTableOptions& options = {});

// A number field as the tools write them (formats/csv_writer.h): a decimal,
// "inf" or "-inf", and, where `emptyIsNaN`, an empty field for NaN. False
// for anything else (blanks around it too: the table reader trims them).
bool csvNumberField(const std::string& field, double& v, bool emptyIsNaN);

}  // namespace kestrune
