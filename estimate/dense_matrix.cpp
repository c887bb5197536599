/*
 * Supplies the matrix operations for small row-major matrices as plain triple loops. The products
 * and transposes return new matrices, while invert reports success by its result and hands the
 * inverse out through its second argument.
 */
#include "estimate/dense_matrix.h"

#include <cmath>
#include <utility>

namespace kestrune::estimate {

DenseMatrix transpose(const DenseMatrix& a) {
    DenseMatrix t(a.cols, a.rows);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j) t(j, i) = a(i, j);
    return t;
}

// Precondition: a.cols equals b.rows, since k runs over both.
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

bool invert(const DenseMatrix& a, DenseMatrix& inverse) {
    const int n = a.rows;
    if (a.cols != n) return false;
    // inv starts as the identity and receives every row operation applied to m; once m has become
    // the identity, inv is the inverse.
    DenseMatrix m = a, inv = diagonalMatrix(std::vector<double>(n, 1.0));
    double largest = 0;
    for (double v : a.data) {
        if (!std::isfinite(v)) return false;
        largest = std::fmax(largest, std::fabs(v));
    }
    // Also the way out for a 0 x 0 matrix, where largest stays 0.
    if (largest == 0) return false;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(m(r, col)) > std::fabs(m(pivot, col))) pivot = r;
        // The bound scales with the matrix: a largest entry of 1e6 asks for a pivot above 1e-8.
        // The negated form also refuses a NaN pivot.
        if (!(std::fabs(m(pivot, col)) > 1e-14 * largest)) return false;
        if (pivot != col)
            for (int j = 0; j < n; ++j) {
                std::swap(m(pivot, j), m(col, j));
                std::swap(inv(pivot, j), inv(col, j));
            }
        // Copied first, because the loop overwrites m(col, col) when j reaches col; the same holds
        // for f below.
        const double p = m(col, col);
        for (int j = 0; j < n; ++j) {
            m(col, j) /= p;
            inv(col, j) /= p;
        }
        for (int r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = m(r, col);
            if (f == 0) continue;
            for (int j = 0; j < n; ++j) {
                m(r, j) -= f * m(col, j);
                inv(r, j) -= f * inv(col, j);
            }
        }
    }
    inverse = std::move(inv);
    return true;
}

}  // namespace kestrune::estimate
