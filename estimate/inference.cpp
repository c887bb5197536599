/*
 * Turns model runs around an estimate into a Jacobian, and the Jacobian into standard errors,
 * sensitivities and a test of fit. The steps of differenceSteps feed jacobianPoints, and
 * jacobianFromPoints relies on the up, down order of those points to pair the results again.
 * inferenceAt then builds the covariance and the sensitivities on one inverse of G'WG. Failure
 * travels as NaN: a failed run spoils its own column, and a singular G'WG leaves the covariance
 * and whatever is scaled by it NaN.
 */
#include "estimate/inference.h"

#include <cmath>
#include <limits>

#include "estimate/criterion.h"
#include "estimate/distributions.h"

namespace kestrune::estimate {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The estimate's first-order move when moment `drop` leaves: the
// Gauss-Newton step -(G'WG)^-1 G'W g over the other moments (at the
// minimum over all moments G'Wg is 0, so the step is that of the drop).
std::vector<double> dropOneStep(const DenseMatrix& g, const DenseMatrix& w, const std::vector<double>& deviation,
                                int drop) {
    const int m = g.rows, k = g.cols;
    std::vector<int> rest;
    for (int j = 0; j < m; ++j)
        if (j != drop) rest.push_back(j);
    // With three moments and drop = 1, rest is {0, 2}: the rows of G, the deviations and the
    // weight must all be cut by this same list to stay aligned.
    DenseMatrix gr(m - 1, k), wr = principalSubmatrix(w, rest);
    std::vector<double> dr(m - 1);
    for (int a = 0; a < m - 1; ++a) {
        for (int c = 0; c < k; ++c) gr(a, c) = g(rest[a], c);
        dr[a] = deviation[rest[a]];
    }
    const DenseMatrix gtw = multiply(transpose(gr), wr);
    const ScaledInverse bread = inverseScaled(multiply(gtw, gr));
    // Starts as NaN so that a singular system without the moment shows as an unknown move, not as
    // a move of zero.
    std::vector<double> step(k, kNaN);
    if (!bread.ok) return step;
    std::vector<double> b(k, 0);
    for (int c = 0; c < k; ++c)
        for (int a = 0; a < m - 1; ++a) b[c] += gtw(c, a) * dr[a];
    for (int c = 0; c < k; ++c) {
        double s = 0;
        for (int e = 0; e < k; ++e) s += bread.inverse(c, e) * b[e];
        step[c] = -s;
    }
    return step;
}

}  // namespace

std::vector<double> differenceSteps(const std::vector<double>& theta, double step) {
    std::vector<double> h(theta.size());
    // The absolute value keeps h positive for a negative parameter. With step 0.01, theta = -2
    // gives 0.02 and theta = 0 gives 0.01, where a relative step would vanish.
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
        // Rounding in theta + h and theta - h can make the stored spacing differ from 2h, so the
        // divisor is the distance actually run.
        const double width = points[2 * c][c] - points[2 * c + 1][c];
        for (int j = 0; j < momentCount; ++j)
            g(j, c) = up.empty() || down.empty() ? kNaN : (up[j] - down[j]) / width;
    }
    return g;
}

double simulationCorrectionOf(long long dataPeople, long long simulatedPeople) {
    // Both counts become double before the division, since integer division would lose the
    // fraction: 1000 data people and 4000 simulated give 1.25.
    return 1 + static_cast<double>(dataPeople) / static_cast<double>(simulatedPeople);
}

Inference inferenceAt(const DenseMatrix& g, const DenseMatrix& w, const DenseMatrix& omega,
                      const std::vector<double>& deviation, long long dataPeople, long long simulatedPeople,
                      bool optimalWeight, const DenseMatrix* simulatedOmega, bool weightInvertsDeviations) {
    const int m = g.rows, k = g.cols;
    Inference r;
    r.simulationCorrection = simulationCorrectionOf(dataPeople, simulatedPeople);
    r.simulatedCovariance = simulatedOmega != nullptr;
    // The covariance of the deviations m_sim - m_data at the truth: the
    // data's and the simulation's, or the data's scaled by c.
    DenseMatrix total = omega;
    for (std::size_t i = 0; i < total.data.size(); ++i)
        total.data[i] = simulatedOmega ? omega.data[i] + simulatedOmega->data[i] : omega.data[i] * r.simulationCorrection;
    // Dividing J by c is right only when the deviations' covariance is c Omega. With the
    // simulation's own covariance added, Omega's inverse is no longer proportional to the inverse
    // of the total.
    if (simulatedOmega) optimalWeight = false;
    const double c = r.simulationCorrection;
    std::vector<double> sd(m);
    // Taken from the data's Omega alone, not from total, so the scaled sensitivity is per standard
    // deviation of the data moment.
    for (int j = 0; j < m; ++j) sd[j] = std::sqrt(omega(j, j));

    const DenseMatrix gtw = multiply(transpose(g), w);  // K x M
    const ScaledInverse bread = inverseScaled(multiply(gtw, g));
    r.singular = !bread.ok;
    r.condition = bread.condition;
    DenseMatrix b;  // K x M: (G'WG)^-1 G'W
    if (r.singular) {
        // Filled to full size so that the loops below can index it and carry the NaN into the
        // standard errors without a branch of their own.
        r.covariance = DenseMatrix(k, k, kNaN);
        r.sensitivity = DenseMatrix(k, m, kNaN);
    } else {
        b = multiply(bread.inverse, gtw);
        r.covariance = multiply(multiply(b, total), transpose(b));
        r.sensitivity = b;
        // Only the copy changes sign: b itself must stay positive for I - GB in the generalised
        // test.
        for (double& v : r.sensitivity.data) v = -v;
    }
    r.standardErrors.resize(k);
    for (int i = 0; i < k; ++i) r.standardErrors[i] = std::sqrt(r.covariance(i, i));
    r.scaledSensitivity = DenseMatrix(k, m);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < m; ++j) r.scaledSensitivity(i, j) = r.sensitivity(i, j) * sd[j] / r.standardErrors[i];
    r.dropOneShift = DenseMatrix(k, m, kNaN);
    // With a single moment, dropping it would leave no rows to solve from, so the shift stays NaN.
    if (!r.singular && m > 1)
        for (int j = 0; j < m; ++j) {
            const std::vector<double> step = dropOneStep(g, w, deviation, j);
            for (int i = 0; i < k; ++i) r.dropOneShift(i, j) = step[i];
        }

    if (optimalWeight || weightInvertsDeviations) {
        r.test = OverIdentificationTest::optimal;
        // W inverts Omega, not c Omega, so the criterion is divided by c: 12 with c = 1.25 gives
        // 9.6. A weight that already inverts the deviations' covariance has that factor in it.
        r.j = criterionValue(deviation, w) / (weightInvertsDeviations ? 1 : c);
        r.degreesOfFreedom = m - k;
    } else {
        r.test = OverIdentificationTest::generalised;
        // With as many moments as parameters no restriction is left to test, so J is 0 on 0
        // degrees of freedom. The singular case must also stop here, because b was left empty.
        if (r.singular || m <= k) {
            r.j = r.singular ? kNaN : 0;
            r.degreesOfFreedom = 0;
        } else {
            // S = (I - GB) total (I - GB)', the covariance of the deviations at the estimate.
            DenseMatrix p = multiply(g, b);  // M x M
            for (double& v : p.data) v = -v;
            for (int j = 0; j < m; ++j) p(j, j) += 1;
            DenseMatrix s = multiply(multiply(p, total), transpose(p));
            // Rounding in the products can leave s(i, j) and s(j, i) slightly apart, so both take
            // their mean.
            for (int i = 0; i < m; ++i)  // symmetric to the last bit before the eigen-decomposition
                for (int j = 0; j < i; ++j) s(i, j) = s(j, i) = 0.5 * (s(i, j) + s(j, i));
            std::vector<double> scale(m);
            for (int j = 0; j < m; ++j) scale[j] = std::sqrt(total(j, j));
            // (I - GB)G = 0, so S has rank at most M - K and no ordinary inverse: 8 moments and 3
            // parameters leave at most 5. The scale comes from total because S's own diagonal can
            // reach zero where the parameters absorb a moment.
            const PseudoInverse sp = pseudoInverseScaled(s, scale, kTestRankTolerance);
            r.j = criterionValue(deviation, sp.inverse);
            r.degreesOfFreedom = sp.rank;
        }
    }
    r.pValue = r.degreesOfFreedom > 0 ? chiSquareUpperTail(r.j, r.degreesOfFreedom) : kNaN;
    return r;
}

}  // namespace kestrune::estimate
