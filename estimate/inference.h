// Inference at the estimate: the Jacobian of the moments by central
// differences, the sandwich covariance of simulated-moments estimation with
// its simulation correction, the test of the over-identifying restrictions
// and the sensitivity of each parameter to each moment.
#pragma once

#include <vector>

#include "estimate/dense_matrix.h"

namespace kestrune::estimate {

// The central-difference steps: h_k = step * |theta_k|, or step itself where
// theta_k is 0.
std::vector<double> differenceSteps(const std::vector<double>& theta, double step);

// The 2K points of the Jacobian: theta + h_k e_k at 2k, theta - h_k e_k at 2k + 1.
std::vector<std::vector<double>> jacobianPoints(const std::vector<double>& theta, const std::vector<double>& steps);

// G (moments x parameters) from the target moments at the 2K points (in the
// order of jacobianPoints): column k is (m(theta + h) - m(theta - h)) divided
// by the difference of the two points as stored. A point whose run failed
// (an empty vector) makes its column NaN.
DenseMatrix jacobianFromPoints(const std::vector<std::vector<double>>& points,
                               const std::vector<std::vector<double>>& moments, int momentCount);

struct Inference {
    double simulationCorrection = 1;  // 1 + n_data / n_sim
    DenseMatrix covariance;           // K x K
    std::vector<double> standardErrors;
    DenseMatrix sensitivity;          // K x M: -(G'WG)^-1 G'W
    DenseMatrix scaledSensitivity;    // K x M: sensitivity(k, j) * sd_j / se_k
    bool singular = false;            // G'WG not invertible (NaN covariance)
    double j = 0;                     // g' (correction * Omega)^-1 g
    int degreesOfFreedom = 0;         // M - K
    double pValue = 0;                // Pr(chi-square(M - K) > J); NaN when M <= K
};

// The inference for Jacobian G (M x K), weighting matrix W (M x M), data
// moment variances (the diagonal of Omega), deviations g = m_sim - m_data at
// the estimate, and the sample sizes behind the data and the simulation:
//   V = (1 + n_data / n_sim) (G'WG)^-1 G'W Omega W G (G'WG)^-1.
Inference inferenceAt(const DenseMatrix& g, const DenseMatrix& w, const std::vector<double>& variances,
                      const std::vector<double>& deviation, long long dataPeople, long long simulatedPeople);

}  // namespace kestrune::estimate
