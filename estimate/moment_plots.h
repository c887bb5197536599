// Plots of data and fitted moments, one SVG file a moment family: by age
// group on the horizontal axis, one colour an income group (and cohort); the
// data as points with their 95 percent intervals (1.96 standard deviations
// from the variances), the fit as lines. The moments over all ages (age
// group "all") are left out of the plots.
#pragma once

#include <string>
#include <vector>

#include "estimate/criterion.h"

namespace kestrune::estimate {

struct MomentPlot {
    std::string file;  // "fit_<family>.svg"
    std::string svg;
};

// The plot files for these moment names, one a family in order of first appearance.
std::vector<std::string> plotFileNames(const std::vector<std::string>& momentNames);

// The plots of the targets (data, variances) and their fitted values.
std::vector<MomentPlot> momentPlots(const MomentTargets& targets, const std::vector<double>& fitted);

}  // namespace kestrune::estimate
