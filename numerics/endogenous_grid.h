// The upper envelope of an endogenous grid. Inverting a first-order
// condition on a grid of choices y gives, for each, the state x at which it
// satisfies the condition and dy/dx there. Where the objective is concave x
// ascends with y and the points are the decision rule; where it is not (a
// continuation with convex kinks) x turns back, several choices satisfy the
// condition at one state, and only a comparison of their values finds the
// maximiser. The points are cut into segments along which x ascends; each
// segment offers one candidate per state (interpolated inside it, its end
// beyond it: the best of its stretch of choices when the objective is
// concave along it) and the candidates are compared by value.
#pragma once

#include <cmath>

namespace kestrune {

// A point of an endogenous grid: choice y is optimal (first-order) at state
// x, with slope dy/dx there.
struct EndogenousPoint {
    double x, y, slope;
};

// Points first .. last (inclusive) of an endogenous grid, x strictly ascending.
struct AscendingStretch {
    int first, last;
};

// Cuts points[0 .. n) (ordered by the choice) into the maximal segments
// along which x strictly ascends; newStretch[i] != 0 starts a new segment at
// point i (the choices on either side are not one stretch, e.g. the two
// sides of a kink). A stretch where x falls is no segment: the choices on
// it are local minima, and its ends are the ends of the segments beside it.
// out holds n entries; returns the number of segments.
int ascendingStretches(const EndogenousPoint* points, int n, const unsigned char* newStretch, AscendingStretch* out);

// Where state x falls on a segment.
struct StretchChoice {
    double y;     // the segment's candidate choice
    int bracket;  // index of the lower bracketing point (first or last beyond the ends)
    bool inside;  // x within the segment's states
};

// The segment's candidate at x: between the bracketing points the cubic
// Hermite interpolant in x with the points' slopes (the chord where a slope
// is not finite, has the other sign than the chord or is more than three
// times as steep: the piece then stays monotone), the first
// point's choice below the segment, the last's above it. cursor: where the
// search for the bracket starts (updated), so that ascending states walk.
StretchChoice stretchChoice(const EndogenousPoint* points, const AscendingStretch& segment, double x, int& cursor);

// The best candidate over segments: value(stretchChoice, segment) gives a
// candidate's value; bound(stretchChoice, segment) an upper bound on it, or
// +infinity (a candidate whose bound falls below the best value found is
// not evaluated). Candidates inside their segment are evaluated first. Ties
// go to the smaller choice. With no segment, segment is -1 and value -inf.
struct StretchBest {
    double y, value;
    int segment;
};

template <class Value, class Bound>
StretchBest bestOverStretches(const EndogenousPoint* points, const AscendingStretch* segments, int nSegments, double x,
                           int* cursors, Value&& value, Bound&& bound) {
    StretchBest best{NAN, -INFINITY, -1};
    auto consider = [&](double y, double v, int s) {
        if (v > best.value || (v == best.value && best.segment >= 0 && y < best.y)) best = {y, v, s};
    };
    // Choices beyond their segment's states, examined after the inside ones.
    constexpr int kOutside = 64;
    int outside[kOutside];
    StretchChoice outsideChoice[kOutside];
    int nOutside = 0;
    for (int s = 0; s < nSegments; ++s) {
        const StretchChoice c = stretchChoice(points, segments[s], x, cursors[s]);
        if (c.inside || nOutside == kOutside) {
            consider(c.y, value(c, s), s);
        } else {
            outside[nOutside] = s;
            outsideChoice[nOutside++] = c;
        }
    }
    for (int i = 0; i < nOutside; ++i) {
        const int s = outside[i];
        if (best.segment >= 0 && bound(outsideChoice[i], s) < best.value) continue;
        consider(outsideChoice[i].y, value(outsideChoice[i], s), s);
    }
    return best;
}

}  // namespace kestrune
