/*
 * Turns an AR(1) shock into a finite Markov chain. Quadrature points, rebuilt by symmetry from
 * stored half rules, are scaled into nodes; the same points give the transition rows, which are
 * normalised and then multiplied out to a long-run distribution. Bad parameters come back as a
 * status, and a separate check turns the invalid status into an exception naming the input
 * element.
 */
#include "numerics/ar1.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrune {

namespace {

// Non-negative half of the Gauss-Hermite rules (weight exp(-x^2)), ten
// significant digits, ascending; index 0 is the entry at position n/2.
struct HalfRule {
    int n;
    double x[5];
    double w[5];
};

// For odd n the first entry is the centre node 0; for even n it is the smallest positive node.
constexpr HalfRule kRules[] = {
    {1, {0}, {1}},
    {2, {0.7071067811}, {0.8862269254}},
    {3, {0, 1.224744871}, {1.1816359, 0.2954089751}},
    {4, {0.5246476232, 1.650680123}, {0.80491409, 0.08131283544}},
    {5, {0, 0.9585724646, 2.02018287}, {0.9453087204, 0.3936193231, 0.01995324205}},
    {6, {0.4360774119, 1.335849074, 2.350604973}, {0.7246295952, 0.1570673203, 0.004530009905}},
    {7,
     {0, 0.8162878828, 1.673551628, 2.651961356},
     {0.8102646175, 0.4256072526, 0.05451558281, 0.000971781245}},
    {8,
     {0.3811869902, 1.157193712, 1.981656756, 2.93063742},
     {0.6611470125, 0.2078023258, 0.017077983, 0.0001996040722}},
    {10,
     {0.3429013272, 1.036610829, 1.756683649, 2.532731674, 3.436159118},
     {0.6108626337, 0.240138611, 0.03387439445, 0.001343645746, 0.000007640432855}},
};


// Must agree with kRules and with the ten-element arrays in tauchenHussey, which ignores
// gaussHermite's return value.
bool supportedCount(int n) { return (n >= 1 && n <= 8) || n == 10; }

// stationary = first row of P^501, by 500 plain matrix products.
void stationaryDistribution(int n, const double* P, double* stationary) {
    if (n <= 0) return;
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    std::vector<double> A(P, P + nn), B(nn);
    // A starts as P, so 500 products give P^501; the swap leaves the newest power in A.
    for (int rep = 0; rep < 500; ++rep) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k) s += A[i * n + k] * P[k * n + j];
                B[i * n + j] = s;
            }
        A.swap(B);
    }
    for (int j = 0; j < n; ++j) stationary[j] = A[j];
}

}  // namespace

InputValueError ar1ParameterError(const char* file, int element, const char* what, double value,
                                  const char* requirement) {
    char number[64];
    // std::to_string would print a value such as 1e-9 as 0.000000, hence %.10g.
    std::snprintf(number, sizeof number, "%.10g", value);
    return InputValueError(file, "element " + std::to_string(element) + " (" + what + ") is " + number +
                                     "; the shock's discretisation needs " + requirement);
}

void requireValidShock(ArStatus status, const char* file, int element, const char* what, double value,
                       const char* requirement) {
    if (status == ArStatus::invalid) throw ar1ParameterError(file, element, what, value, requirement);
}

bool gaussHermite(int n, double* x, double* w) {
    for (const HalfRule& r : kRules) {
        if (r.n != n) continue;
        const int half = n / 2;
        for (int i = half; i < n; ++i) {
            x[i] = r.x[i - half];
            w[i] = r.w[i - half];
        }
        // Needs the upper half filled first. For n = 4, x[0] = -x[3] and x[1] = -x[2]; for n = 3,
        // x[1] stays the centre.
        for (int i = 0; i < half; ++i) {
            x[i] = -x[n - 1 - i];
            w[i] = w[n - 1 - i];
        }
        return true;
    }
    return false;
}

ArStatus tauchenHussey(int n, double rho, double mu, double sigma, double* nodes, double* P,
                       double* stationary) {
    // Tested before the count, so an unsupported n still gets an identity chain here. It also
    // keeps rho = 1 away from the division by rho - 1 below.
    if (sigma == 0 || std::isnan(sigma) || rho == 1) {
        // Degenerate process: every node at the intercept, no movement.
        for (int i = 0; i < n; ++i) {
            nodes[i] = mu;
            for (int j = 0; j < n; ++j) P[i * n + j] = (i == j) ? 1.0 : 0.0;
        }
        stationaryDistribution(n, P, stationary);
        return ArStatus::degenerate;
    }
    // The negated range test also catches a rho that is not a number.
    const bool badParameters = !(rho >= 0 && rho < 1) || sigma < 0;
    if (n <= 0) return badParameters ? ArStatus::invalid : ArStatus::noNodes;  // nothing to compute or read
    if (!supportedCount(n) || badParameters) {
        // Reads the caller's P as it stands, so P must already hold n x n values.
        stationaryDistribution(n, P, stationary);
        return ArStatus::invalid;
    }

    double x[10], w[10];
    gaussHermite(n, x, w);
    // The last term adds the long-run mean mu / (1 - rho): mu 1 and rho 0.5 centre the nodes on 2.
    for (int i = 0; i < n; ++i) nodes[i] = std::sqrt(2.0) * sigma * x[i] - mu / (rho - 1);
    const int rowsToCompute = (rho != 0) ? n : 1;
    const double rootPi = std::sqrt(3.14159265);
    for (int i = 0; i < rowsToCompute; ++i) {
        double t[10];
        double s = 0;
        for (int j = 0; j < n; ++j) {
            // Mean and scale cancel, so P depends on rho but not on mu or sigma.
            const double dev = x[j] - rho * x[i];
            t[j] = w[j] * std::exp(x[j] * x[j] - dev * dev) / rootPi;
            s += t[j];
        }
        // Makes the row sum to 1 up to rounding. With n = 2 and rho = 0.5, row 0 is about 0.731,
        // 0.269.
        for (int j = 0; j < n; ++j) P[i * n + j] = t[j] / s;
    }
    // An independent process has equal rows; fill them so the chain is whole.
    for (int i = rowsToCompute; i < n; ++i)
        for (int j = 0; j < n; ++j) P[i * n + j] = P[j];
    stationaryDistribution(n, P, stationary);
    return ArStatus::regular;
}

}  // namespace kestrune
