// Plots of moments by age group, one SVG file a moment family, drawn by the
// one figure module (formats/svg_figure): one colour an income group, one
// marker a cohort. The estimator's fit plots show the data as points with
// their 95 percent intervals (1.96 standard deviations from the variances)
// and the fit as rings on lines; a counterfactual's show the baseline as
// dots on solid lines and the policy as rings on dashed lines. The moments over all ages (age group
// "all") are left out of the plots.
#pragma once

#include <string>
#include <vector>

#include "estimate/criterion.h"

namespace kestrune::estimate {

struct MomentPlot {
    std::string file;  // "fit_<family>.svg"
    std::string svg;
};

// The plot files for these moment names, one a family in order of first
// appearance, named prefix + family + ".svg".
std::vector<std::string> plotFileNames(const std::vector<std::string>& momentNames,
                                       const std::string& prefix = "fit_");

// The plots of the targets (data, variances) and their fitted values.
std::vector<MomentPlot> momentPlots(const MomentTargets& targets, const std::vector<double>& fitted);

// A policy's plots ("<policy>_<family>.svg"): `baseline` and `policy` values
// of the moments `names`, a value each (NaN: none).
std::vector<MomentPlot> policyPlots(const std::string& policy, const std::vector<std::string>& names,
                                    const std::vector<double>& baseline, const std::vector<double>& policyValues);

}  // namespace kestrune::estimate
