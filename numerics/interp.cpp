/*
 * Bisection finds the bracket and both interpolators read the point above it, so a grid needs at
 * least two points; the rest builds or views row-major tables.
 */
#include "numerics/interp.h"

namespace kestrune {

int locate(const double* g, double x, int n) {
    const bool ascending = g[n - 1] >= g[0];
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (ascending ? (x > g[mid]) : (x < g[mid]))
            lo = mid;
        else
            hi = mid;
    }
    // An x equal to an inner grid point takes the bracket below: on {0, 1, 2}, x = 1 gives 0.
    return lo;
}

double interpLinear(const double* f, const double* g, double x, int n) {
    const int j = locate(g, x, n);
    const int k = j + 1;
    return (x - g[k]) * (f[j] - f[k]) / (g[j] - g[k]) + f[k];
}

// Beyond the ends the weight leaves [0, 1]: on {0, 1}, x = 3 gives -2.
GridWeight interpWeight(const double* g, double x, int n) {
    const int j = locate(g, x, n);
    return {j, (g[j + 1] - x) / (g[j + 1] - g[j])};
}

// Sums are not normalised: a row {0.2, 0.5} gives {0, 0.2, 0.7}.
void cdfRows(int R, int C, const double* P, double* Q) {
    for (int i = 0; i < R; ++i) {
        double sum = 0;
        for (int j = 0; j <= C; ++j) {
            Q[i * (C + 1) + j] = sum;
            if (j < C) sum += P[i * C + j];
        }
    }
}

// The pointers borrow data, so it must outlive them.
std::vector<double*> rowPointers(double* data, int nRows, int rowLength) {
    std::vector<double*> rows(nRows > 0 ? nRows : 0);
    for (int t = 0; t < nRows; ++t) rows[t] = data + static_cast<std::size_t>(t) * rowLength;
    return rows;
}

Matrix newColumnMatrix(int n) {
    Matrix m;
    m.rows = n;
    m.cols = 1;
    m.data.assign(n > 0 ? n : 0, 0.0);
    return m;
}

}  // namespace kestrune
