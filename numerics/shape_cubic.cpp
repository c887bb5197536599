/*
 * Builds the interpolant in two passes: knot slopes from the neighbouring secants, then each
 * interval's coefficients from its two end slopes. Adjacent pieces share the slope at their common
 * knot, so the first derivative is continuous. The slopes must be filled before cubicPieces runs.
 */
#include "numerics/shape_cubic.h"

#include <cmath>

#include "numerics/interp.h"

namespace kestrune {

namespace {

// The one-sided three-point slope at an end knot: h0 and s0 belong to the
// end interval, h1 and s1 to the next one.
double endSlope(double h0, double h1, double s0, double s1) {
    double d = ((2 * h0 + h1) * s0 - h0 * s1) / (h0 + h1);
    if (d * s0 <= 0) return 0;
    // With unit steps, s0 = 1 and s1 = -9 give d = 6, cut to 3.
    if (s0 * s1 < 0 && std::fabs(d) > 3 * std::fabs(s0)) d = 3 * s0;
    return d;
}

}  // namespace

void monotoneCubicSlopes(const double* x, const double* y, int n, double* d) {
    if (n == 2) {
        d[0] = d[1] = (y[1] - y[0]) / (x[1] - x[0]);
        return;
    }
    for (int i = 1; i < n - 1; ++i) {
        const double hl = x[i] - x[i - 1], hr = x[i + 1] - x[i];
        const double sl = (y[i] - y[i - 1]) / hl, sr = (y[i + 1] - y[i]) / hr;
        // Negated so that a NaN product also gives slope 0; past this test neither secant is 0.
        if (!(sl * sr > 0)) {
            d[i] = 0;
            continue;
        }
        const double wl = 2 * hr + hl, wr = hr + 2 * hl;
        // Unit steps with secants 1 and 3 give 6 / (3 + 1) = 1.5.
        d[i] = (wl + wr) / (wl / sl + wr / sr);
    }
    const double h0 = x[1] - x[0], h1 = x[2] - x[1];
    d[0] = endSlope(h0, h1, (y[1] - y[0]) / h0, (y[2] - y[1]) / h1);
    const double hn = x[n - 1] - x[n - 2], hm = x[n - 2] - x[n - 3];
    d[n - 1] = endSlope(hn, hm, (y[n - 1] - y[n - 2]) / hn, (y[n - 2] - y[n - 3]) / hm);
}

void cubicPieces(const double* x, const double* y, const double* d, int n, CubicPiece* pieces) {
    for (int i = 0; i < n - 1; ++i) {
        const double h = x[i + 1] - x[i];
        const double s = (y[i + 1] - y[i]) / h;
        pieces[i] = {x[i], y[i], d[i], (3 * s - 2 * d[i] - d[i + 1]) / h, (d[i] + d[i + 1] - 2 * s) / (h * h)};
    }
}

void monotoneCubicPieces(const double* x, const double* y, int n, double* d, CubicPiece* pieces) {
    monotoneCubicSlopes(x, y, n, d);
    cubicPieces(x, y, d, n, pieces);
}

int pieceIndex(const double* x, int n, double z) { return locate(x, z, n); }

}  // namespace kestrune
