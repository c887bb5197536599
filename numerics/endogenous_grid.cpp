#include "numerics/endogenous_grid.h"

#include <algorithm>

namespace kestrune {

int ascendingStretches(const EndogenousPoint* points, int n, const unsigned char* newStretch, AscendingStretch* out) {
    int count = 0, start = 0;
    auto close = [&](int last) {
        if (last >= start && std::isfinite(points[start].x)) out[count++] = {start, last};
    };
    for (int i = 1; i <= n; ++i) {
        const bool ends = i == n || (newStretch && newStretch[i]) || !(points[i].x > points[i - 1].x) ||
                          !std::isfinite(points[i].x);
        if (!ends) continue;
        close(i - 1);
        if (i == n) break;
        // Past a stretch where x falls, the next segment starts at its lowest state.
        start = i;
        if (!(newStretch && newStretch[i]) && std::isfinite(points[i].x))
            while (start + 1 < n && !(newStretch && newStretch[start + 1]) && points[start + 1].x <= points[start].x)
                ++start;
        i = start;
    }
    return count;
}

StretchChoice stretchChoice(const EndogenousPoint* points, const AscendingStretch& segment, double x, int& cursor) {
    const EndogenousPoint* p = points;
    if (!(x > p[segment.first].x)) return {p[segment.first].y, segment.first, x == p[segment.first].x};
    if (!(x < p[segment.last].x)) return {p[segment.last].y, segment.last, x == p[segment.last].x};
    int j = std::clamp(cursor, segment.first, segment.last - 1);
    while (j > segment.first && x < p[j].x) --j;
    while (j + 1 < segment.last && x >= p[j + 1].x) ++j;
    cursor = j;
    const EndogenousPoint &a = p[j], &b = p[j + 1];
    const double h = b.x - a.x, s = (x - a.x) / h, secant = (b.y - a.y) / h;
    double y;
    // The Hermite piece only where it stays monotone (both slopes within
    // three times the secant, of its sign); else the chord.
    const double ra = a.slope / secant, rb = b.slope / secant;
    if (ra >= 0 && ra <= 3 && rb >= 0 && rb <= 3) {
        // Cubic Hermite: y = a.y + h s (d0 + s (c2 + s c3)) in units of h.
        const double d0 = a.slope, d1 = b.slope;
        const double c2 = 3 * secant - 2 * d0 - d1, c3 = d0 + d1 - 2 * secant;
        y = a.y + h * s * (d0 + s * (c2 + s * c3));
    } else {
        y = a.y + (x - a.x) * secant;
    }
    return {std::clamp(y, std::min(a.y, b.y), std::max(a.y, b.y)), j, true};
}

}  // namespace kestrune
