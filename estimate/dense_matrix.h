// Small dense matrices for the estimator's inference: the Jacobian (moments x
// parameters), the weighting matrix, the moments' covariance and the K x K
// products around them. The factorisations are Eigen's.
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
// The rows and columns of a square matrix at `keep`, in that order.
DenseMatrix principalSubmatrix(const DenseMatrix& a, const std::vector<int>& keep);

// The inverse of a square matrix by LU with full pivoting; false (and
// `inverse` untouched) when an entry is not finite or its rank, with pivots
// below 1e-14 of the largest taken as zero, is short.
bool invert(const DenseMatrix& a, DenseMatrix& inverse);

// The inverse of a symmetric positive definite matrix, factorised (LDLT) on
// its correlation form D^-1/2 A D^-1/2 so that parameters of very different
// scales (a discount factor and a floor in dollars) do not look singular.
// `condition` is the correlation form's condition number (largest over
// smallest eigenvalue); ok is false when a diagonal entry is not positive,
// an entry is not finite, or the condition number exceeds 1e14.
struct ScaledInverse {
    bool ok = false;
    double condition = 0;
    DenseMatrix inverse;
};
ScaledInverse inverseScaled(const DenseMatrix& a);

// The largest condition number inverseScaled accepts.
constexpr double kSingularCondition = 1e14;

// The pseudo-inverse of a symmetric positive semi-definite matrix S on the
// form C = D^-1 S D^-1 with D = diag(scale), whose natural unit is 1 (a
// correlation form): C's eigenvalues below rankTolerance times its largest
// (or times 1, if larger: a C of rounding errors alone has rank 0) are taken as zero (their directions get no
// weight; `rank` counts the others), those kept are raised to at least floor
// times the largest (floor 0: none raised; `raised` counts them). The result
// is D^-1 C^+ D^-1.
struct PseudoInverse {
    DenseMatrix inverse;
    int rank = 0;
    int raised = 0;
    double condition = 0;  // of C on its kept eigenvalues, before any is raised
};
PseudoInverse pseudoInverseScaled(const DenseMatrix& s, const std::vector<double>& scale, double rankTolerance,
                                  double floor = 0);

// A square root of a covariance V by its principal axes on the correlation
// form C = D^-1 V D^-1 (D the standard deviations; so the axes do not depend
// on the parameters' units): column k is a_k = sqrt(lambda_k) D w_k, with
// (lambda_k, w_k) C's eigenpairs in ascending order, so that V = sum a_k a_k'.
// Eigenvalues of C within rounding of zero (above -1e-12) count as zero. ok is
// false when an entry is not finite, a variance is not positive, or an
// eigenvalue of C is below -1e-12.
struct CovarianceAxes {
    bool ok = false;
    DenseMatrix axes;  // K x K, a column per axis
};
CovarianceAxes covarianceAxes(const DenseMatrix& v);

}  // namespace kestrune::estimate
