// A shape-preserving piecewise cubic interpolant: cubic Hermite pieces whose
// knot slopes are weighted harmonic means of the neighbouring secants. On
// monotone data the interpolant is monotone; it never overshoots a data
// interval, at a local extremum of the data its slope is 0, and on data that
// are linear it is that line exactly.
#pragma once

namespace kestrune {

// One piece on [x0, x0 + h]: p(s) = y0 + s (d0 + s (c2 + s c3)), s = z - x0.
struct CubicPiece {
    double x0, y0, d0, c2, c3;
};

// Value and first and second derivative of the interpolant at a point.
struct CubicPoint {
    double value, slope, curvature;
};

// The knot slopes d[0 .. n-1] of the interpolant through (x[i], y[i]), x
// strictly ascending, n >= 2. Interior knots: 0 where the secants on either
// side differ in sign or one is 0, otherwise the weighted harmonic mean of
// the two secants (weights 2 h_right + h_left and h_right + 2 h_left). End
// knots: the one-sided three-point slope, set to 0 when its sign differs from
// the end secant's and cut to three times the end secant when the data turn
// at the second knot. Two knots: both slopes are the secant.
void monotoneCubicSlopes(const double* x, const double* y, int n, double* d);

// The n - 1 pieces of the interpolant through (x[i], y[i]) with slopes d.
void cubicPieces(const double* x, const double* y, const double* d, int n, CubicPiece* pieces);

// monotoneCubicSlopes followed by cubicPieces; d is scratch of n doubles.
void monotoneCubicPieces(const double* x, const double* y, int n, double* d, CubicPiece* pieces);

inline double pieceValue(const CubicPiece& p, double z) {
    const double s = z - p.x0;
    return p.y0 + s * (p.d0 + s * (p.c2 + s * p.c3));
}

inline CubicPoint piecePoint(const CubicPiece& p, double z) {
    const double s = z - p.x0;
    return {p.y0 + s * (p.d0 + s * (p.c2 + s * p.c3)), p.d0 + s * (2 * p.c2 + s * (3 * p.c3)),
            2 * p.c2 + s * (6 * p.c3)};
}

// The piece whose interval holds z (the lower one at a knot; the end pieces
// extend beyond the grid), by bisection on the knots x[0 .. n-1].
int pieceIndex(const double* x, int n, double z);

}  // namespace kestrune
