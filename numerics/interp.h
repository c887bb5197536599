// Search, interpolation, cumulative tables and simulation-panel helpers.
#pragma once

#include <vector>

#include "numerics/matrix.h"

namespace kestrune {

struct GridWeight {
    int index;      // lower bracketing grid index j
    double weight;  // weight of grid point j; point j + 1 gets 1 - weight
};

// Bisection: the j with g[j] < x <= g[j+1] on an ascending grid (g[j] > x >=
// g[j+1] on a descending one), held within 0 .. n-2.
int locate(const double* g, double x, int n);

// Linear interpolation of f on g at x, extrapolated beyond both ends.
double interpLinear(const double* f, const double* g, double x, int n);

// Bracketing index and (unclamped) weight of the lower point.
GridWeight interpWeight(const double* g, double x, int n);

// Q (R x (C+1)): Q[i][0] = 0, Q[i][j] = P[i][0] + ... + P[i][j-1].
void cdfRows(int R, int C, const double* P, double* Q);

// Row view of a contiguous row-major panel: pointer t is &data[t * rowLength].
std::vector<double*> rowPointers(double* data, int nRows, int rowLength);

// An n x 1 matrix of zeros.
Matrix newColumnMatrix(int n);

}  // namespace kestrune
