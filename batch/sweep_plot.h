// The plot of a sweep: each moment family over all ages (the "all" cells)
// against the first swept parameter, one line per income group (the
// figures' palette and labels, formats/svg_figure.h), as one SVG file
// with a panel per family. With more parameters the lines follow the points
// at the other parameters' first values. Failed points are left out.
#pragma once

#include <string>
#include <vector>

#include "numerics/moments.h"

namespace kestrune {

struct SweepPoint;

// One point's moments, or its failure.
struct SweepMoments {
    int status = 0;
    std::string message;
    MomentTable table;
};

std::string sweepPlot(const std::string& parameter, const std::string& wealthName,
                      const std::vector<SweepPoint>& points, const std::vector<SweepMoments>& moments);

}  // namespace kestrune
