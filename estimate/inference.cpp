/*
 * Turns a finite-difference Jacobian into standard errors, a J test and sensitivities. The steps
 * give the points, the caller runs the model at them, and the moments come back in the same order
 * to form G; inferenceAt then needs only matrices and sample sizes. Failure travels as NaN: a
 * failed run spoils its column of G, and a matrix that cannot be inverted spoils the covariance
 * and all that is derived from it, while J itself is still computed.
 */
#include "estimate/inference.h"

#include <cmath>
#include <limits>

#include "estimate/incomplete_gamma.h"

namespace kestrune::estimate {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The inverse of a symmetric positive matrix, computed on its correlation
// form so that parameters of very different scales (a discount factor and a
// floor in dollars) do not look singular.
bool invertScaled(const DenseMatrix& a, DenseMatrix& inverse) {
    const int n = a.rows;
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i) {
        // Written as a negated comparison so that a NaN diagonal, from a failed Jacobian column,
        // is refused along with zero and negative ones.
        if (!(a(i, i) > 0) || !std::isfinite(a(i, i))) return false;
        d[i] = std::sqrt(a(i, i));
    }
    DenseMatrix c(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) c(i, j) = a(i, j) / (d[i] * d[j]);
    DenseMatrix ci;
    if (!invert(c, ci)) return false;
    // With D = diag(d), c = D^-1 a D^-1, so the inverse of a is D^-1 c^-1 D^-1: the same divisors
    // again, not multipliers.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) ci(i, j) /= d[i] * d[j];
    inverse = std::move(ci);
    return true;
}

}  // namespace

std::vector<double> differenceSteps(const std::vector<double>& theta, double step) {
    std::vector<double> h(theta.size());
    // With step 0.01, a theta of -50 gives h = 0.5; the absolute value keeps h positive, so the
    // "up" point stays the higher one.
    for (std::size_t k = 0; k < theta.size(); ++k) h[k] = theta[k] == 0 ? step : step * std::fabs(theta[k]);
    return h;
}

std::vector<std::vector<double>> jacobianPoints(const std::vector<double>& theta, const std::vector<double>& steps) {
    std::vector<std::vector<double>> points;
    for (std::size_t k = 0; k < theta.size(); ++k) {
        std::vector<double> up = theta, down = theta;
        up[k] += steps[k];
        down[k] -= steps[k];
        points.push_back(up);
        points.push_back(down);
    }
    return points;
}

DenseMatrix jacobianFromPoints(const std::vector<std::vector<double>>& points,
                               const std::vector<std::vector<double>>& moments, int momentCount) {
    const int k = static_cast<int>(points.size() / 2);
    DenseMatrix g(momentCount, k);
    for (int c = 0; c < k; ++c) {
        const std::vector<double>& up = moments[2 * c];
        const std::vector<double>& down = moments[2 * c + 1];
        // theta + h and theta - h are rounded when stored, so 2h may differ slightly from the
        // distance the model really saw.
        const double width = points[2 * c][c] - points[2 * c + 1][c];
        for (int j = 0; j < momentCount; ++j)
            g(j, c) = up.empty() || down.empty() ? kNaN : (up[j] - down[j]) / width;
    }
    return g;
}

Inference inferenceAt(const DenseMatrix& g, const DenseMatrix& w, const std::vector<double>& variances,
                      const std::vector<double>& deviation, long long dataPeople, long long simulatedPeople) {
    const int m = g.rows, k = g.cols;
    Inference r;
    // Cast before dividing, as integer division would drop the fraction: 1000 people in the data
    // and 5000 simulated give 1.2.
    r.simulationCorrection = 1 + static_cast<double>(dataPeople) / static_cast<double>(simulatedPeople);

    const DenseMatrix gtw = multiply(transpose(g), w);  // K x M
    DenseMatrix bread;
    r.singular = !invertScaled(multiply(gtw, g), bread);
    if (r.singular) {
        r.covariance = DenseMatrix(k, k, kNaN);
        r.sensitivity = DenseMatrix(k, m, kNaN);
    } else {
        const DenseMatrix meat = multiply(multiply(gtw, diagonalMatrix(variances)), transpose(gtw));
        r.covariance = multiply(multiply(bread, meat), bread);
        // Scaled before the standard errors are taken from the diagonal, so they carry the
        // correction too.
        for (double& v : r.covariance.data) v *= r.simulationCorrection;
        r.sensitivity = multiply(bread, gtw);
        for (double& v : r.sensitivity.data) v = -v;
    }
    r.standardErrors.resize(k);
    for (int i = 0; i < k; ++i) r.standardErrors[i] = std::sqrt(r.covariance(i, i));
    r.scaledSensitivity = DenseMatrix(k, m);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < m; ++j)
            r.scaledSensitivity(i, j) = r.sensitivity(i, j) * std::sqrt(variances[j]) / r.standardErrors[i];

    r.j = 0;
    for (int j = 0; j < m; ++j) r.j += deviation[j] * deviation[j] / (r.simulationCorrection * variances[j]);
    r.degreesOfFreedom = m - k;
    // With as many moments as parameters nothing is over-identified, so there is no test to
    // report.
    r.pValue = r.degreesOfFreedom > 0 ? chiSquareUpperTail(r.j, r.degreesOfFreedom) : kNaN;
    return r;
}

}  // namespace kestrune::estimate
