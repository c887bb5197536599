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

// Which over-identification test the inference made.
enum class OverIdentificationTest {
    optimal,      // W is the inverse of Omega: J = g' (c Omega)^-1 g against chi-square(M - K)
    generalised,  // any W: J = g' S^+ g, S = c (I - GB) Omega (I - GB)', against chi-square(rank S)
};

struct Inference {
    double simulationCorrection = 1;  // c = 1 + n_data / n_sim
    bool simulatedCovariance = false; // the deviations' covariance is Omega + Omega_sim (else c Omega)
    DenseMatrix covariance;           // K x K
    std::vector<double> standardErrors;
    DenseMatrix sensitivity;          // K x M: -(G'WG)^-1 G'W
    DenseMatrix scaledSensitivity;    // K x M: sensitivity(k, j) * sd_j / se_k
    DenseMatrix dropOneShift;         // K x M: the estimate's move when moment j leaves (a Gauss-Newton step)
    bool singular = false;            // G'WG not invertible (NaN covariance)
    double condition = 0;             // of G'WG on its correlation form
    OverIdentificationTest test = OverIdentificationTest::generalised;
    double j = 0;
    int degreesOfFreedom = 0;         // M - K, or the rank of S
    double pValue = 0;                // Pr(chi-square(df) > J); NaN when df is 0
};

// c = 1 + n_data / n_sim: the deviations' covariance is c Omega when the
// simulated sample is the data's in all but its size.
double simulationCorrectionOf(long long dataPeople, long long simulatedPeople);

// The rank tolerance of the deviations' covariance S in the generalised
// test: eigenvalues of its correlation-scaled form below this share of the
// largest are zero.
constexpr double kTestRankTolerance = 1e-9;

// The inference for Jacobian G (M x K), weighting matrix W (M x M), the data
// moments' covariance Omega (M x M), deviations g = m_sim - m_data at the
// estimate, and the sample sizes behind the data and the simulation:
//   B = (G'WG)^-1 G'W,  V = c B Omega B',  c = 1 + n_data / n_sim.
// `optimalWeight` says W is Omega's inverse (no eigenvalue raised or
// dropped): the usual J test; otherwise the generalised one. Given
// `simulatedOmega` (the simulated moments' own covariance at the estimate),
// the deviations' covariance is Omega + simulatedOmega in place of c Omega
// (and the test the generalised one): V = B (Omega + Omega_sim) B'.
// `weightInvertsDeviations` says W is the plain inverse of the deviations'
// covariance itself (the two-step weight, Omega + Omega_sim or c Omega at
// the first estimate): the usual J = g'Wg against chi-square(M - K).
Inference inferenceAt(const DenseMatrix& g, const DenseMatrix& w, const DenseMatrix& omega,
                      const std::vector<double>& deviation, long long dataPeople, long long simulatedPeople,
                      bool optimalWeight = false, const DenseMatrix* simulatedOmega = nullptr,
                      bool weightInvertsDeviations = false);

}  // namespace kestrune::estimate
