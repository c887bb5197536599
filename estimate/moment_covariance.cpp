#include "estimate/moment_covariance.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "base/errors.h"
#include "formats/csv_writer.h"

namespace kestrune::estimate {

namespace {

std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ',')) {
        const auto b = f.find_first_not_of(" \t"), e = f.find_last_not_of(" \t");
        out.push_back(b == std::string::npos ? std::string() : f.substr(b, e - b + 1));
    }
    if (!line.empty() && line.back() == ',') out.push_back("");
    return out;
}

}  // namespace

std::string covariancePath(const std::string& momentsPath) {
    const std::filesystem::path p(momentsPath);
    std::filesystem::path out = p;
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
        for (int j = 0; j < m; ++j) line.push_back(csvNumber(c.covariance.data[static_cast<std::size_t>(i) * m + j]));
        t += csvLine(line);
    }
    return t;
}

MomentCovariance readMomentCovariance(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw FileError(path, "no such file (the covariance of the data moments)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError(path, "cannot open file");
    MomentCovariance c;
    std::string line;
    int number = 0, row = 0, m = -1;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        const std::vector<std::string> f = csvFields(line);
        if (m < 0) {
            if (f.empty() || f[0] != "moment")
                throw FileError(path, at + "the header must be 'moment' and then the moment names");
            std::unordered_set<std::string> seen;
            for (std::size_t k = 1; k < f.size(); ++k) {
                if (f[k].empty()) throw FileError(path, at + "column " + std::to_string(k + 1) + " has no name");
                if (!seen.insert(f[k]).second) throw FileError(path, at + "moment '" + f[k] + "' repeats");
                c.names.push_back(f[k]);
            }
            m = static_cast<int>(c.names.size());
            if (m == 0) throw FileError(path, at + "the header names no moment");
            c.covariance.rows = c.covariance.cols = m;
            c.covariance.data.assign(static_cast<std::size_t>(m) * m, 0);
            continue;
        }
        if (row == m) throw FileError(path, at + "a row beyond the " + std::to_string(m) + " moments of the header");
        if (static_cast<int>(f.size()) != m + 1)
            throw FileError(path, at + "holds " + std::to_string(f.size()) + " fields; a row holds " +
                                      std::to_string(m + 1) + " (the moment and one entry a moment)");
        if (f[0] != c.names[row])
            throw FileError(path, at + "the row of '" + f[0] + "' stands where the header puts '" + c.names[row] + "'");
        for (int j = 0; j < m; ++j) {
            const std::string& s = f[j + 1];
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v))
                throw FileError(path, at + "the entry for '" + c.names[j] + "' is '" + s + "', not a finite number");
            c.covariance.data[static_cast<std::size_t>(row) * m + j] = v;
        }
        ++row;
    }
    if (in.bad()) throw FileError(path, "read failed");
    if (m < 0) throw FileError(path, "empty file: the header must be 'moment' and then the moment names");
    if (row < m) throw FileError(path, "holds " + std::to_string(row) + " rows; the header names " + std::to_string(m));
    for (int i = 0; i < m; ++i) {
        if (c.covariance.data[static_cast<std::size_t>(i) * m + i] < 0)
            throw FileError(path, "the variance of '" + c.names[i] + "' is negative");
        for (int j = 0; j < i; ++j)
            if (c.covariance.data[static_cast<std::size_t>(i) * m + j] != c.covariance.data[static_cast<std::size_t>(j) * m + i])
                throw FileError(path, "not symmetric: the entries of '" + c.names[i] + "' and '" + c.names[j] + "' differ");
    }
    return c;
}

}  // namespace kestrune::estimate
