/*
 * Cuts an index range into consecutive shares, each starting where the one before ends, so that
 * together they cover every index once. Shares may be empty.
 */
#include "driver/ranks/split.h"

#include <cmath>
#include <stdexcept>

namespace kestrune {

std::vector<IndexRange> splitEvenly(int n, int parts) {
    if (parts < 1 || n < 0) throw std::invalid_argument("splitEvenly: parts must be >= 1 and n >= 0");
    std::vector<IndexRange> out(parts);
    // 10 indices in 4 parts: base 2, extra 2, so the sizes are 3, 3, 2, 2.
    const int base = n / parts, extra = n % parts;
    int lo = 0;
    for (int p = 0; p < parts; ++p) {
        const int len = base + (p < extra ? 1 : 0);
        out[p] = {lo, lo + len};
        lo += len;
    }
    return out;
}

std::vector<IndexRange> splitByWeight(const std::vector<double>& weights, int parts) {
    if (parts < 1) throw std::invalid_argument("splitByWeight: parts must be >= 1");
    const int n = static_cast<int>(weights.size());
    double total = 0;
    for (double w : weights) {
        if (!(w >= 0 && std::isfinite(w))) throw std::invalid_argument("splitByWeight: weights must be finite and >= 0");
        total += w;
    }
    if (total == 0) return splitEvenly(n, parts);
    std::vector<IndexRange> out(parts);
    int lo = 0;
    double running = 0;
    for (int p = 0; p < parts; ++p) {
        int hi = lo;
        if (p == parts - 1) {
            hi = n;
        } else {
            // Targets are cumulative, so one part's excess shortens the next: weights 10, 1, 1 in
            // four parts give [0,0), [0,1), [1,1), [1,3).
            const double target = total * (p + 1) / parts;
            // Take indices while the running total stays short of the
            // target, then the one that crosses it if that lands closer.
            while (hi < n && running + weights[hi] <= target) running += weights[hi++];
            // Weights 2, 5, 3 in two parts: the target is 5 and running is 2; stopping is 3 short,
            // taking the 5 is 2 over, so it is taken. A tie leaves the index to the next part.
            if (hi < n && target - running > running + weights[hi] - target) running += weights[hi++];
        }
        out[p] = {lo, hi};
        lo = hi;
    }
    return out;
}

}  // namespace kestrune
