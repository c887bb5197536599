/*
 * Turns CSV text into a matrix of doubles. readCsvMatrix loads the whole file, forEachCsvLine cuts
 * it into lines, and a callback splits each line at its commas and appends the parsed fields, row
 * after row, to one flat array. The row and column counts are stored in the matrix at the end,
 * once they are known to fit.
 */
#include "formats/csv_matrix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "formats/regular_file.h"

namespace kestrune {

std::string trimCsvField(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

void forEachCsvLine(const std::string& text, const std::function<void(const std::string&, long long)>& line) {
    long long lineNo = 0;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline ends where the text ends: min turns npos into size(), and
        // at then lies past the end, which stops the loop.
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::string l = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        ++lineNo;
        if (!trimCsvField(l).empty()) line(l, lineNo);
    }
}

Matrix readCsvMatrix(const std::string& csvPath) {
    const std::string text = readRegularFile(csvPath, "CSV file", kMaxCsvBytes);
    Matrix m;
    long long rows = 0, cols = -1;
    forEachCsvLine(text, [&](const std::string& line, long long lineNo) {
        long long fields = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            const std::string field =
                trimCsvField(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            char* end = nullptr;
            errno = 0;
            const double v = std::strtod(field.c_str(), &end);
            // strtod must use up the whole field: for "1.5x" end stops at the x. An empty field,
            // as after a trailing comma, is refused too.
            if (field.empty() || end != field.c_str() + field.size())
                throw FileError(csvPath, "line " + std::to_string(lineNo) + ", field " +
                                             std::to_string(fields + 1) + ": not a number: '" + field + "'");
            m.data.push_back(v);
            ++fields;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // The first row sets the width; -1 means that no row has been read.
        if (cols < 0) cols = fields;
        if (fields != cols)
            throw FileError(csvPath, "line " + std::to_string(lineNo) + " has " + std::to_string(fields) +
                                         " fields, the first row has " + std::to_string(cols));
        ++rows;
    });
    if (rows == 0) throw FileError(csvPath, "no rows");
    // The counts are checked one by one first, so that their product stays below 2^62 and cannot
    // overflow.
    if (rows > INT32_MAX || cols > INT32_MAX || rows * cols > INT32_MAX) throw FileError(csvPath, "too many values");
    m.rows = static_cast<int32_t>(rows);
    m.cols = static_cast<int32_t>(cols);
    return m;
}

}  // namespace kestrune
