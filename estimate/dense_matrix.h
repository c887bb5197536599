// Small dense matrices for the estimator's inference: the Jacobian (moments x
// parameters), the weighting matrix and the K x K products around them.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrune::estimate {

struct DenseMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> data;  // row-major

    DenseMatrix() = default;
    DenseMatrix(int r, int c, double fill = 0) : rows(r), cols(c), data(static_cast<std::size_t>(r) * c, fill) {}
    double& operator()(int i, int j) { return data[static_cast<std::size_t>(i) * cols + j]; }
    double operator()(int i, int j) const { return data[static_cast<std::size_t>(i) * cols + j]; }
};

DenseMatrix transpose(const DenseMatrix& a);
// a * b; the inner sums run in index order.
DenseMatrix multiply(const DenseMatrix& a, const DenseMatrix& b);
DenseMatrix diagonalMatrix(const std::vector<double>& d);

// The inverse of a square matrix by Gauss-Jordan elimination with partial
// pivoting; false (and `inverse` untouched) when a pivot is zero or not
// finite, or falls below 1e-14 of the largest entry: singular to working precision.
bool invert(const DenseMatrix& a, DenseMatrix& inverse);

}  // namespace kestrune::estimate
