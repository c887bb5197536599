/*
 * Turns the files describing the data into the targets of an estimation, then thins those targets.
 * The order of rows read by readDataMoments is the reference: the weighting matrix and the
 * covariance carry no positions of their own, so both must follow it. chooseTargets joins that
 * order to the run's moments by name and cuts the matrices to the rows it keeps. Later cuts by
 * cell count go through keepTargets, which shrinks names, indices, values, variances and both
 * matrices together. Bad input throws, while a dropped moment only gives a warning.
 */
#include "estimate/data_moments.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/csv_matrix.h"
#include "formats/csv_table.h"
#include "estimate/moment_covariance.h"
#include "formats/regular_file.h"

namespace kestrune::estimate {

namespace {

// Keeps the entries of v at `keep`.
template <class T>
void keepOnly(std::vector<T>& v, const std::vector<bool>& keep) {
    // Entries are moved out of v, which is then replaced. keep needs an entry for each element of
    // v.
    std::vector<T> out;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (keep[i]) out.push_back(std::move(v[i]));
    v = std::move(out);
}

}  // namespace

DataMomentFile readDataMoments(const std::string& path) {
    std::error_code ec;
    // With the error code overload a failed query counts as an absent file instead of throwing a
    // filesystem exception, so the caller still gets a FileError.
    if (!std::filesystem::exists(path, ec)) throw FileError(path, "no such file (the data moments)");
    CsvTableOptions options;
    options.comments = true;
    const CsvTable table = readCsvTable(path, options);
    // The comparison is exact, so the columns must have these names in this order. The loop below
    // relies on it when it reads fields by position.
    if (table.header != std::vector<std::string>{"moment", "value", "variance"})
        throw FileError(path, "line " + std::to_string(table.headerLine) +
                                  ": the header must be 'moment,value,variance'");
    DataMomentFile d;
    d.file = path;
    std::unordered_map<std::string, long long> seen;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<std::string>& f = table.rows[r];
        const long long number = table.lines[r];
        const std::string at = "line " + std::to_string(number) + ": ";
        if (f[0].empty()) throw FileError(path, at + "the moment has no name");
        const auto [it, fresh] = seen.emplace(f[0], number);
        if (!fresh)
            throw FileError(path, at + "moment '" + f[0] + "' repeats line " + std::to_string(it->second));
        double value, variance;
        if (!csvNumberField(f[1], value, false) || !std::isfinite(value))
            throw FileError(path, at + "the value of '" + f[0] + "' is '" + f[1] + "', not a finite number");
        if (!csvNumberField(f[2], variance, false) || !std::isfinite(variance))
            throw FileError(path, at + "the variance of '" + f[0] + "' is '" + f[2] + "', not a finite number");
        if (variance < 0) throw FileError(path, at + "the variance of '" + f[0] + "' is negative (" + f[2] + ")");
        d.names.push_back(f[0]);
        d.values.push_back(value);
        d.variances.push_back(variance);
        d.lines.push_back(static_cast<int>(number));
    }
    if (d.names.empty()) throw FileError(path, "holds no moment");
    return d;
}

DenseMatrix readWeights(const std::string& path, int moments) {
    const std::string ext = std::filesystem::path(path).extension().string();
    // The comparison is case-sensitive: any extension other than exactly .fmt is read as CSV.
    const Matrix m = ext == ".fmt" ? loadMatrix(path) : readCsvMatrix(path);
    // The size is settled before the data are copied, because the loops below index w as moments x
    // moments.
    if (m.rows != moments || m.cols != moments)
        throw FileError(path, "the weighting matrix is " + std::to_string(m.rows) + " x " + std::to_string(m.cols) +
                                  "; the data file holds " + std::to_string(moments) + " moments");
    DenseMatrix w(moments, moments);
    w.data = m.data;
    for (int i = 0; i < moments; ++i)
        for (int j = 0; j < moments; ++j) {
            // This test precedes the symmetry test because NaN differs even from itself, so a NaN
            // on the diagonal would otherwise be reported as an asymmetry. Symmetry is then
            // required exactly, without a tolerance.
            if (!std::isfinite(w(i, j)))
                throw FileError(path, "entry (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                                          ") of the weighting matrix is not finite");
            if (w(i, j) != w(j, i))
                throw FileError(path, "the weighting matrix is not symmetric (entries (" + std::to_string(i + 1) +
                                          ", " + std::to_string(j + 1) + ") and (" + std::to_string(j + 1) + ", " +
                                          std::to_string(i + 1) + ") differ)");
        }
    return w;
}

DenseMatrix readDataCovariance(const std::string& path, const DataMomentFile& data) {
    const MomentCovariance c = readMomentCovariance(path);
    if (c.names != data.names) {
        // k stops at the first differing name or at the end of the shorter list. In the second
        // case one list begins the other, so the message gives the two counts: a,b,c against a,b
        // stops at k = 2 and reports 3 moments here, 2 there.
        std::size_t k = 0;
        while (k < c.names.size() && k < data.names.size() && c.names[k] == data.names[k]) ++k;
        throw FileError(path, "its moments are not those of " + data.file + " in its order (" +
                                  (k < c.names.size() && k < data.names.size()
                                       ? "moment " + std::to_string(k + 1) + " is '" + c.names[k] + "' here, '" +
                                             data.names[k] + "' there"
                                       : std::to_string(c.names.size()) + " moments here, " +
                                             std::to_string(data.names.size()) + " there") +
                                  ")");
    }
    const int m = static_cast<int>(c.names.size());
    DenseMatrix omega(m, m);
    omega.data = c.covariance.data;
    // Writing the test as a negated <= makes a NaN on the diagonal fail too. A variance of 4
    // allows a gap of 4e-12, and a variance of 0 must be matched exactly.
    for (int i = 0; i < m; ++i)
        if (!(std::fabs(omega(i, i) - data.variances[i]) <= 1e-12 * std::fabs(data.variances[i])))
            throw FileError(path, "the variance of '" + c.names[i] + "' is " + std::to_string(omega(i, i)) +
                                      " here and " + std::to_string(data.variances[i]) + " in " + data.file);
    return omega;
}

MomentTargets chooseTargets(const DataMomentFile& data, const std::vector<std::string>& runMoments,
                            const DenseMatrix& fullWeights, const DenseMatrix& fullCovariance,
                            const std::string& program, const WarningFn& warn) {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < runMoments.size(); ++i) index.emplace(runMoments[i], i);
    MomentTargets t;
    std::vector<std::size_t> kept;  // rows of the data file
    for (std::size_t i = 0; i < data.names.size(); ++i) {
        const auto it = index.find(data.names[i]);
        // The name is looked up before the variance is considered, so an unknown moment is an
        // error even when its variance is 0.
        if (it == index.end())
            throw InputError(data.file + ": line " + std::to_string(data.lines[i]) + ": moment '" + data.names[i] +
                             "' is not a moment a " + program + " run produces (" +
                             (runMoments.empty() ? std::string("none")
                                                 : "named like '" + runMoments.front() + "'") +
                             ")");
        // Dropping these here keeps the inverse variances below from dividing by 0. It applies
        // also when a full weighting matrix is given.
        if (data.variances[i] == 0) {
            warn("moment '" + data.names[i] + "' has variance 0 and carries no weight: dropped");
            continue;
        }
        // Two index maps are kept apart: kept leads from a target to its row in the data file,
        // runIndex to its place in the run. If the second of three data moments is dropped, kept
        // is {0, 2} and target 1 takes its weights from row 2 of the full matrix.
        kept.push_back(i);
        t.names.push_back(data.names[i]);
        t.runIndex.push_back(it->second);
        t.data.push_back(data.values[i]);
        t.variances.push_back(data.variances[i]);
    }
    if (t.names.empty()) throw InputError(data.file + ": no moment left to match (every variance is 0)");
    const int m = static_cast<int>(kept.size());
    t.weights = DenseMatrix(m, m);
    t.covariance = DenseMatrix(m, m);
    for (int a = 0; a < m; ++a)
        for (int b = 0; b < m; ++b) {
            const int i = static_cast<int>(kept[a]), j = static_cast<int>(kept[b]);
            // A full matrix without rows means none was given, and the diagonal form is used: a
            // variance of 0.25 gives weight 4 and covariance entry 0.25.
            t.weights(a, b) = fullWeights.rows == 0 ? (a == b ? 1 / t.variances[a] : 0) : fullWeights(i, j);
            t.covariance(a, b) = fullCovariance.rows == 0 ? (a == b ? t.variances[a] : 0) : fullCovariance(i, j);
        }
    return t;
}

void keepTargets(MomentTargets& t, const std::vector<bool>& keep) {
    // The flags become ascending row numbers, so the matrices keep the same order as the vectors
    // cut by keepOnly.
    std::vector<int> rows;
    for (std::size_t j = 0; j < keep.size(); ++j)
        if (keep[j]) rows.push_back(static_cast<int>(j));
    t.weights = principalSubmatrix(t.weights, rows);
    t.covariance = principalSubmatrix(t.covariance, rows);
    keepOnly(t.names, keep);
    keepOnly(t.runIndex, keep);
    keepOnly(t.data, keep);
    keepOnly(t.variances, keep);
}

void dropSmallCells(MomentTargets& t, const std::vector<long long>& cells, long long minCell, const WarningFn& warn) {
    std::vector<bool> keep(t.names.size(), true);
    bool any = false;
    for (std::size_t j = 0; j < t.names.size(); ++j) {
        // A target whose index lies beyond cells counts as having an empty cell.
        const long long c = t.runIndex[j] < cells.size() ? cells[t.runIndex[j]] : 0;
        // The separate test for 0 drops empty cells even when minCell is 0. A cell of exactly
        // minCell stays.
        if (c == 0 || c < minCell) {
            warn("moment '" + t.names[j] + "' rests on " + std::to_string(c) + " living person-periods (min_cell " +
                 std::to_string(minCell) + "): dropped");
            keep[j] = false;
            any = true;
        }
    }
    // The cut waits until the loop is done, since keep[j] refers to positions in the uncut lists.
    if (any) keepTargets(t, keep);
}

}  // namespace kestrune::estimate
