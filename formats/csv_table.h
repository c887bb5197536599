// A CSV table with a header line: named columns of text fields, each row
// with the line it came from (fields may be quoted, "" inside quotes is one
// quote; no line breaks inside a field).
#pragma once

#include <string>
#include <vector>

namespace kestrune {

struct CsvTable {
    std::string file;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each row's fields, trimmed, in header order
    std::vector<long long> lines;                // the file's line of each row (the header is line 1 or later)
    // The index of the named column, -1 when the header has none.
    int column(const std::string& name) const;
};

// Reads the file (empty lines skipped). Throws FileError naming the file
// and the line for a header with an empty or repeated name, a row with
// another number of fields than the header, an unclosed quote, or no header;
// and, as every reader, for a file that is not regular or is larger than
// kMaxCsvBytes (formats/csv_matrix.h).
CsvTable readCsvTable(const std::string& path);

}  // namespace kestrune
