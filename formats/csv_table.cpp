/*
 * Reads a CSV table into rows of text under named columns. readCsvTable has splitLine cut up the
 * lines it keeps; the first becomes the header and fixes the number of fields for the rows after
 * it. rows and lines grow together, so that lines[k] belongs to rows[k]. Numbers stay text until a
 * caller passes a field to csvNumberField.
 */
#include "formats/csv_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "base/errors.h"
#include "formats/csv_matrix.h"
#include "formats/regular_file.h"

namespace kestrune {

namespace {

// The fields of one line; false for an unclosed quote.
bool splitLine(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    // quoted holds while inside quotes; wasQuoted stays set until the field's comma, so that
    // quoted text is stored untrimmed.
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a comma is text and a doubled quote gives one: "a ""b"", c" is the
            // single field a "b", c.
            if (c != '"') field += c;
            else if (i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
            else quoted = false;
        } else if (c == '"' && trimCsvField(field).empty()) {
            // A quote opens here when only blanks came before it, and those are dropped. In ab"c
            // the quote is an ordinary character.
            quoted = wasQuoted = true;
            field.clear();
        } else if (c == ',') {
            fields.push_back(wasQuoted ? field : trimCsvField(field));
            field.clear();
            wasQuoted = false;
        } else if (!wasQuoted || (c != ' ' && c != '\t' && c != '\r')) {
            field += c;
        }
    }
    // No comma follows the last field, so it is stored here; a line ending in a comma gets an
    // empty last field.
    fields.push_back(wasQuoted ? field : trimCsvField(field));
    return !quoted;
}

}  // namespace

int CsvTable::column(const std::string& name) const {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

bool csvNumberField(const std::string& field, double& v, bool emptyIsNaN) {
    if (field.empty()) {
        v = std::numeric_limits<double>::quiet_NaN();
        // v is NaN even when the empty field is refused.
        return emptyIsNaN;
    }
    char* end = nullptr;
    v = std::strtod(field.c_str(), &end);
    // strtod skips leading blanks by itself, hence the test of the first character; trailing ones
    // leave end short of the field's end.
    return end == field.c_str() + field.size() && !std::isspace(static_cast<unsigned char>(field[0]));
}

CsvTable readCsvTable(const std::string& path, const CsvTableOptions& options) {
    const std::string text = readRegularFile(path, "CSV file", options.maxBytes);
    CsvTable t;
    t.file = path;
    std::vector<std::string> fields;
    bool header = false;
    forEachCsvLine(text, [&](const std::string& line, long long lineNo) {
        // Index 0 exists because forEachCsvLine passes no blank lines.
        if (options.comments && trimCsvField(line)[0] == '#') return;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!splitLine(line, fields)) throw FileError(path, where + "a quote is not closed");
        if (!header) {
            std::unordered_map<std::string, std::size_t> seen;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (fields[k].empty())
                    throw FileError(path, where + "column " + std::to_string(k + 1) + " of the header has no name");
                if (!seen.emplace(fields[k], k).second)
                    throw FileError(path, where + "the header names column '" + fields[k] + "' twice");
            }
            t.header = fields;
            t.headerLine = lineNo;
            header = true;
            return;
        }
        if (fields.size() != t.header.size())
            throw FileError(path, where + "holds " + std::to_string(fields.size()) + " fields, the header " +
                                      std::to_string(t.header.size()));
        t.rows.push_back(fields);
        t.lines.push_back(lineNo);
    });
    if (!header) throw FileError(path, "empty file: a table needs a header line naming its columns");
    return t;
}

}  // namespace kestrune
