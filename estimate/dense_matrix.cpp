/*
 * Provides the matrix algebra of the estimation: products, submatrices, inverses and the axes of a
 * covariance. Eigen does the decompositions on views of DenseMatrix storage, and results are
 * copied back. The scaled routines share one path: rescale rows and columns, decompose, then undo
 * the scaling, so that tests of rank and conditioning do not hinge on the units of the entries.
 * Unusable input is reported through the result, not by an exception.
 */
#include "estimate/dense_matrix.h"

#include <Eigen/Dense>
#include <cmath>
#include <utility>

namespace kestrune::estimate {

namespace {

using EigenMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// No copy is made: the view is valid only while a lives and its data are not reallocated.
Eigen::Map<const EigenMatrix> view(const DenseMatrix& a) { return {a.data.data(), a.rows, a.cols}; }

DenseMatrix fromEigen(const EigenMatrix& m) {
    DenseMatrix out(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
    Eigen::Map<EigenMatrix>(out.data.data(), m.rows(), m.cols()) = m;
    return out;
}

bool allFinite(const DenseMatrix& a) {
    for (double v : a.data)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

DenseMatrix transpose(const DenseMatrix& a) {
    DenseMatrix t(a.cols, a.rows);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j) t(j, i) = a(i, j);
    return t;
}

// Requires a.cols equal to b.rows. Each entry is summed in index order.
DenseMatrix multiply(const DenseMatrix& a, const DenseMatrix& b) {
    DenseMatrix c(a.rows, b.cols);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < b.cols; ++j) {
            double s = 0;
            for (int k = 0; k < a.cols; ++k) s += a(i, k) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

DenseMatrix diagonalMatrix(const std::vector<double>& d) {
    const int n = static_cast<int>(d.size());
    DenseMatrix m(n, n);
    for (int i = 0; i < n; ++i) m(i, i) = d[i];
    return m;
}

DenseMatrix principalSubmatrix(const DenseMatrix& a, const std::vector<int>& keep) {
    const int n = static_cast<int>(keep.size());
    DenseMatrix s(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s(i, j) = a(keep[i], keep[j]);
    return s;
}

bool invert(const DenseMatrix& a, DenseMatrix& inverse) {
    if (a.cols != a.rows || a.rows == 0 || !allFinite(a)) return false;
    Eigen::FullPivLU<EigenMatrix> lu(view(a));
    // A pivot counts as zero when it is at most 1e-14 of the largest, so pivots 1 and 1e-15 are
    // refused. The caller's inverse is then left untouched.
    lu.setThreshold(1e-14);
    if (!lu.isInvertible()) return false;
    inverse = fromEigen(lu.inverse());
    return true;
}

ScaledInverse inverseScaled(const DenseMatrix& a) {
    ScaledInverse r;
    const int n = a.rows;
    if (a.cols != n || n == 0 || !allFinite(a)) return r;
    Eigen::VectorXd d(n);
    for (int i = 0; i < n; ++i) {
        // A diagonal entry that is not positive has no square root to scale by. The scaled matrix
        // c has ones on its diagonal.
        if (!(a(i, i) > 0)) return r;
        d[i] = 1 / std::sqrt(a(i, i));
    }
    const EigenMatrix c = d.asDiagonal() * view(a) * d.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<EigenMatrix> eigen(c, Eigen::EigenvaluesOnly);
    const double smallest = eigen.eigenvalues().minCoeff(), largest = eigen.eigenvalues().maxCoeff();
    // A smallest eigenvalue of 0 or below gives an infinite condition, which the next test
    // refuses. The condition stays in r for the caller either way.
    r.condition = smallest > 0 ? largest / smallest : HUGE_VAL;
    if (!(r.condition <= kSingularCondition)) return r;
    const Eigen::LDLT<EigenMatrix> ldlt(c);
    if (ldlt.info() != Eigen::Success) return r;
    const EigenMatrix ci = ldlt.solve(EigenMatrix::Identity(n, n));
    // With c = D a D, the inverse of a is D times the inverse of c times D. Undoing the scale can
    // overflow, hence the finite test after it.
    r.inverse = fromEigen(d.asDiagonal() * ci * d.asDiagonal());
    r.ok = allFinite(r.inverse);
    return r;
}

PseudoInverse pseudoInverseScaled(const DenseMatrix& s, const std::vector<double>& scale, double rankTolerance,
                                  double floor) {
    const int n = s.rows;
    PseudoInverse r;
    Eigen::VectorXd d(n);
    // A scale of 0 zeroes the row and column, so they are zero in the result as well.
    for (int i = 0; i < n; ++i) d[i] = scale[i] > 0 ? 1 / scale[i] : 0;
    const EigenMatrix c = d.asDiagonal() * view(s) * d.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<EigenMatrix> eigen(c);
    const Eigen::VectorXd& lambda = eigen.eigenvalues();
    const double largest = n > 0 ? lambda.maxCoeff() : 0;
    Eigen::VectorXd inverted = Eigen::VectorXd::Zero(n);
    double smallestKept = largest;
    // The cutoff is relative to the largest eigenvalue but never below rankTolerance itself, so a
    // matrix of tiny eigenvalues gets rank 0 and a zero inverse.
    const double zero = rankTolerance * std::fmax(largest, 1.0);
    for (int i = 0; i < n; ++i) {
        if (!(lambda[i] > zero)) continue;
        ++r.rank;
        smallestKept = std::fmin(smallestKept, lambda[i]);
        double l = lambda[i];
        // With floor 0.01 and largest 2, an eigenvalue of 0.005 is raised to 0.02 and inverts to
        // 50 instead of 200. smallestKept already holds the unraised value, so the condition is
        // 400.
        if (l < floor * largest) {
            l = floor * largest;
            ++r.raised;
        }
        inverted[i] = 1 / l;
    }
    r.condition = r.rank > 0 ? largest / smallestKept : HUGE_VAL;
    const EigenMatrix& v = eigen.eigenvectors();
    r.inverse = fromEigen(d.asDiagonal() * (v * inverted.asDiagonal() * v.transpose()) * d.asDiagonal());
    return r;
}

CovarianceAxes covarianceAxes(const DenseMatrix& v) {
    const int n = v.rows;
    CovarianceAxes r;
    for (double x : v.data)
        if (!std::isfinite(x)) return r;
    Eigen::VectorXd sd(n);
    for (int i = 0; i < n; ++i) {
        if (!(v(i, i) > 0)) return r;
        sd[i] = std::sqrt(v(i, i));
    }
    const EigenMatrix c = sd.cwiseInverse().asDiagonal() * view(v) * sd.cwiseInverse().asDiagonal();
    const Eigen::SelfAdjointEigenSolver<EigenMatrix> eigen(c);
    Eigen::VectorXd root(n);
    for (int k = 0; k < n; ++k) {
        const double lambda = eigen.eigenvalues()[k];
        // Rounding can push a zero eigenvalue slightly negative: down to -1e-12 it is taken as 0,
        // below that v is refused as not positive semi-definite.
        if (lambda < -1e-12) return r;
        root[k] = std::sqrt(std::fmax(lambda, 0.0));
    }
    // The axes A satisfy A A' = v, because the scaled matrix equals U L U' and sd restores the
    // units.
    r.axes = fromEigen(sd.asDiagonal() * eigen.eigenvectors() * root.asDiagonal());
    r.ok = true;
    return r;
}

}  // namespace kestrune::estimate
