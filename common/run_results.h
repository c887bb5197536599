// What a run of either program hands back to its caller.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "common/matrix_file.h"
#include "common/run_output.h"

namespace kestrune {

// The sample's size and the simulated panels in writing order, each the
// (numSimPeriods + 1) * numSim x 1 matrix written to its file (row-major:
// panel[t][i] = matrix.data[t * numSim + i]); with the run's keepTables, the
// program's model after the run (grids, profiles, shocks, value and rule
// tables).
template <class Model>
struct RunResults {
    int numSim = 0, numSimPeriods = 0;
    std::vector<NamedPanel> panels;
    const Matrix& panel(std::string_view file) const { return findPanel(panels, file); }
    std::unique_ptr<Model> model;
};

}  // namespace kestrune
