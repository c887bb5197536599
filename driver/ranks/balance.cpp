#include "driver/ranks/balance.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrune {

BalancedShares::BalancedShares(int n, int parts, std::vector<double> prior) : work_(std::move(prior)) {
    if (work_.empty()) work_.assign(static_cast<std::size_t>(n), 1.0);
    if (static_cast<int>(work_.size()) != n) throw std::invalid_argument("BalancedShares: one prior per point");
    // A point's estimate never reaches 0, so that a share's time always
    // spreads over its points.
    const double floor = 1e-6 * std::max(1.0, *std::max_element(work_.begin(), work_.end()));
    for (double& w : work_) w = std::max(std::isfinite(w) ? w : 0.0, floor);
    shares_ = splitByWeight(work_, parts);
}

void BalancedShares::update(const std::vector<double>& seconds) {
    if (seconds.size() != shares_.size()) throw std::invalid_argument("BalancedShares: one time per share");
    // Estimates in seconds; a share whose time is unusable keeps its
    // points' estimates in the scale of the others.
    double rate = 0, counted = 0;  // seconds per unit of estimate, over the usable shares
    for (std::size_t p = 0; p < shares_.size(); ++p) {
        double est = 0;
        for (int i = shares_[p].lo; i < shares_[p].hi; ++i) est += work_[i];
        if (est > 0 && seconds[p] > 0 && std::isfinite(seconds[p])) {
            rate += seconds[p];
            counted += est;
        }
    }
    if (counted == 0) return;
    rate /= counted;
    const double least = 1e-9;
    for (std::size_t p = 0; p < shares_.size(); ++p) {
        double est = 0;
        for (int i = shares_[p].lo; i < shares_[p].hi; ++i) est += work_[i];
        const bool usable = est > 0 && seconds[p] > 0 && std::isfinite(seconds[p]);
        const double scale = usable ? seconds[p] / est : rate;
        for (int i = shares_[p].lo; i < shares_[p].hi; ++i) work_[i] = std::max(work_[i] * scale, least);
    }
    shares_ = splitByWeight(work_, static_cast<int>(shares_.size()));
}

}  // namespace kestrune
