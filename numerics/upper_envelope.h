// The upper envelope of the candidate rules an endogenous grid gives. Each
// savings choice a that satisfies a first-order condition yields the state x
// (cash on hand, resources) that chose it; where the problem is not concave
// the map from a to x folds back, several choices reach the same x, and only
// one of them is the maximiser. Here the candidates are line segments from
// (x0, a0) to (x1, a1) with x0 < x1 (a segment along which x falls is a run
// of local minima and is never a candidate); at every target point inside a
// segment, the interpolated choice is valued by the caller and the best one
// is kept. Pure arithmetic in a fixed order: the same segments give the same
// choices on any thread.
#pragma once

#include <algorithm>

namespace kestrune {

struct EnvelopeSegment {
    double x0, a0;  // lower end: state and choice
    double x1, a1;  // upper end, x1 > x0
    int tag;        // the caller's (which piece of its continuation the choice lies on)
};

struct EnvelopeChoice {
    double value;  // -infinity until a candidate is found
    double a;
    int tag;  // -1 until a candidate is found
};

// For each target x[i] (ascending, n of them) inside [x0, x1] of a segment,
// value(x, a, tag) is asked for the value of the segment's choice
// a = a0 + (a1 - a0) (x - x0) / (x1 - x0), and best[i] keeps the highest;
// on a tie the smaller choice a wins. `value` may return -infinity for a
// choice it does not allow. best[] is not reset: the caller starts it with
// its corners (or with value -infinity and tag -1).
template <class Value>
void upperEnvelope(const EnvelopeSegment* segments, int count, const double* x, int n, Value&& value,
                   EnvelopeChoice* best) {
    for (int k = 0; k < count; ++k) {
        const EnvelopeSegment& sg = segments[k];
        if (!(sg.x0 < sg.x1)) continue;
        const double slope = (sg.a1 - sg.a0) / (sg.x1 - sg.x0);
        for (int i = static_cast<int>(std::lower_bound(x, x + n, sg.x0) - x); i < n && x[i] <= sg.x1; ++i) {
            const double a = x[i] == sg.x1 ? sg.a1 : sg.a0 + slope * (x[i] - sg.x0);
            const double v = value(x[i], a, sg.tag);
            EnvelopeChoice& b = best[i];
            if (v > b.value || (v == b.value && b.tag >= 0 && a < b.a)) b = {v, a, sg.tag};
        }
    }
}

}  // namespace kestrune
