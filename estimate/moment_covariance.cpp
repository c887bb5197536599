/*
 * Turns a moment covariance matrix into CSV text and reads such a file back into a row-major
 * matrix. The reader works in stages: the header fixes the size M, each row is matched against the
 * header's name at its place while it is parsed, and the row count, the diagonal and the symmetry
 * are checked once all rows are in. The first broken rule throws, so a returned matrix is square,
 * finite and exactly symmetric.
 */
#include "estimate/moment_covariance.h"

#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "formats/csv_table.h"
#include "formats/csv_writer.h"

namespace kestrune::estimate {

std::string covariancePath(const std::string& momentsPath) {
    const std::filesystem::path p(momentsPath);
    std::filesystem::path out = p;
    // Only the last extension is split off, so "a.b.csv" becomes "a.b_cov.csv".
    out.replace_filename(p.stem().string() + "_cov" + p.extension().string());
    return out.string();
}

std::string momentCovarianceCsv(const MomentCovariance& c) {
    std::vector<std::string> line{"moment"};
    line.insert(line.end(), c.names.begin(), c.names.end());
    std::string t = csvLine(line);
    const int m = static_cast<int>(c.names.size());
    for (int i = 0; i < m; ++i) {
        line = {c.names[i]};
        // The cast comes before the product, so that i * m is formed in std::size_t and not in
        // int.
        for (int j = 0; j < m; ++j) line.push_back(csvNumber(c.covariance.data[static_cast<std::size_t>(i) * m + j]));
        t += csvLine(line);
    }
    return t;
}

MomentCovariance readMomentCovariance(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw FileError(path, "no such file (the covariance of the data moments)");
    CsvTableOptions options;
    options.comments = true;
    const CsvTable table = readCsvTable(path, options);
    const std::string headerAt = "line " + std::to_string(table.headerLine) + ": ";
    if (table.header[0] != "moment")
        throw FileError(path, headerAt + "the header must be 'moment' and then the moment names");
    MomentCovariance c;
    c.names.assign(table.header.begin() + 1, table.header.end());
    const int m = static_cast<int>(c.names.size());
    if (m == 0) throw FileError(path, headerAt + "the header names no moment");
    c.covariance.rows = c.covariance.cols = m;
    c.covariance.data.assign(static_cast<std::size_t>(m) * m, 0);
    int row = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<std::string>& f = table.rows[r];
        const std::string at = "line " + std::to_string(table.lines[r]) + ": ";
        // Must come before the name check below, since c.names[row] would lie past the end once
        // row equals m.
        if (row == m) throw FileError(path, at + "a row beyond the " + std::to_string(m) + " moments of the header");
        if (f[0] != c.names[row])
            throw FileError(path, at + "the row of '" + f[0] + "' stands where the header puts '" + c.names[row] + "'");
        for (int j = 0; j < m; ++j) {
            // Field 0 holds the row's name, so the entry of column j is one further on.
            const std::string& s = f[j + 1];
            double v;
            // A NaN is refused here, where the line is known; the sign test on the diagonal below
            // would let it through.
            if (!csvNumberField(s, v, false) || !std::isfinite(v))
                throw FileError(path, at + "the entry for '" + c.names[j] + "' is '" + s + "', not a finite number");
            c.covariance.data[static_cast<std::size_t>(row) * m + j] = v;
        }
        ++row;
    }
    if (row < m) throw FileError(path, "holds " + std::to_string(row) + " rows; the header names " + std::to_string(m));
    for (int i = 0; i < m; ++i) {
        if (c.covariance.data[static_cast<std::size_t>(i) * m + i] < 0)
            throw FileError(path, "the variance of '" + c.names[i] + "' is negative");
        // Visits each pair below the diagonal once. The comparison has no tolerance: both entries
        // must parse to the same double.
        for (int j = 0; j < i; ++j)
            if (c.covariance.data[static_cast<std::size_t>(i) * m + j] != c.covariance.data[static_cast<std::size_t>(j) * m + i])
                throw FileError(path, "not symmetric: the entries of '" + c.names[i] + "' and '" + c.names[j] + "' differ");
    }
    return c;
}

}  // namespace kestrune::estimate
