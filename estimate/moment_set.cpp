/*
 * Prepares the targets for the criterion: cleanMomentSet removes repeated and linearly dependent
 * moments, and setWeights then fills the weighting matrix for those that remain. Both change the
 * targets in place. The optimal weighting goes through setInverseWeights, which can also be called
 * with another covariance.
 */
#include "estimate/moment_set.h"

#include <cmath>
#include <cstdio>

#include "estimate/data_moments.h"

namespace kestrune::estimate {

namespace {

std::string shortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

}  // namespace

MomentSetReport cleanMomentSet(MomentTargets& t, bool keepCollinear) {
    MomentSetReport report;
    const int m = static_cast<int>(t.names.size());
    // Refers to the targets' own covariance, so nothing is cut until the loop is over and i and j
    // stay original positions throughout.
    const DenseMatrix& omega = t.covariance;
    std::vector<bool> keep(m, true);
    // The Cholesky factor of the correlation form over `basis`, row by row.
    std::vector<int> basis;
    // Row a belongs to moment basis[a] and ends with its diagonal element.
    std::vector<std::vector<double>> factor;
    for (int j = 0; j < m; ++j) {
        bool identical = false;
        for (int i : basis) {
            // The variance of the difference of the two moments: variances 4 and 4 with covariance
            // 4 give 0.
            const double spread = omega(i, i) + omega(j, j) - 2 * omega(i, j);
            if (t.data[i] == t.data[j] && spread <= kIdenticalTolerance * omega(j, j)) {
                report.lines.push_back(t.names[j] + ": the same number as '" + t.names[i] +
                                       "' in every bootstrap draw and in the data; dropped");
                ++report.identical;
                keep[j] = false;
                identical = true;
                break;
            }
        }
        if (identical) continue;
        const double sj = std::sqrt(omega(j, j));
        std::vector<double> row(basis.size());
        double explained = 0;
        for (std::size_t a = 0; a < basis.size(); ++a) {
            const int i = basis[a];
            // Forward substitution for the new row of the factor. With one earlier moment at
            // correlation 0.6, row[0] is 0.6, the residual 1 - 0.36 = 0.64 and the new diagonal
            // 0.8.
            double s = omega(i, j) / (std::sqrt(omega(i, i)) * sj);
            for (std::size_t b = 0; b < a; ++b) s -= factor[a][b] * row[b];
            row[a] = s / factor[a][a];
            explained += row[a] * row[a];
        }
        const double residual = 1 - explained;
        if (residual < kCollinearTolerance) {
            report.lines.push_back(t.names[j] + ": a linear combination of the moments before it (" +
                                   shortNumber(std::fmax(residual, 0)) + " of its variance left); " +
                                   (keepCollinear ? "kept" : "dropped"));
            ++report.collinear;
            if (!keepCollinear) keep[j] = false;
            // Even a kept collinear moment stays out of the basis: its diagonal would be near
            // zero, and later rows divide by it.
            continue;
        }
        row.push_back(std::sqrt(residual));
        factor.push_back(std::move(row));
        basis.push_back(j);
    }
    if (report.identical + (keepCollinear ? 0 : report.collinear) > 0) keepTargets(t, keep);
    return report;
}

std::string setWeights(MomentTargets& t, Weighting weighting, bool& exactOptimal) {
    const int m = static_cast<int>(t.names.size());
    exactOptimal = false;
    switch (weighting) {
        // These two cases and `file` leave t.weights as it was on entry.
        case Weighting::diagonal:
        case Weighting::twoStep: return "diagonal (the inverse variances)";
        case Weighting::file: return "the weights file's";
        case Weighting::identity: t.weights = diagonalMatrix(std::vector<double>(m, 1.0)); return "identity";
        case Weighting::optimal: break;
    }
    return "optimal (the inverse of the moments' covariance; " + setInverseWeights(t, t.covariance, exactOptimal) +
           ")";
}

std::string setInverseWeights(MomentTargets& t, const DenseMatrix& covariance, bool& exact) {
    const int m = static_cast<int>(t.names.size());
    std::vector<double> sd(m);
    for (int j = 0; j < m; ++j) sd[j] = std::sqrt(covariance(j, j));
    const PseudoInverse p = pseudoInverseScaled(covariance, sd, kCollinearTolerance, kOptimalFloor);
    t.weights = p.inverse;
    for (int i = 0; i < m; ++i)  // symmetric to the last bit, as the criterion assumes
        for (int j = 0; j < i; ++j) t.weights(i, j) = t.weights(j, i);
    // A lost direction or a raised eigenvalue means that the weights are no longer the plain
    // inverse.
    exact = p.rank == m && p.raised == 0;
    std::string line = "its correlation form's condition number " + shortNumber(p.condition);
    if (p.rank < m) line += "; " + std::to_string(m - p.rank) + " null directions given no weight: a pseudo-inverse";
    if (p.raised > 0)
        line += "; " + std::to_string(p.raised) + " eigenvalues raised to " + shortNumber(kOptimalFloor) +
                " of the largest";
    return line;
}

}  // namespace kestrune::estimate
