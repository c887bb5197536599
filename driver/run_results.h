// What a run of either program hands back to its caller.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/panel.h"
#include "driver/run_output.h"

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

// The results of a run: each panel moved out of `panels` (Panel::release)
// under its file name, in the order of the program's panel table; the model
// only when the run keeps its tables.
template <class Model, class Panels, std::size_t N>
RunResults<Model> collectResults(int numSim, int numSimPeriods, Panels& panels, const PanelTable<Panels, N>& files,
                                 std::unique_ptr<Model> model, bool keepTables) {
    RunResults<Model> results;
    results.numSim = numSim;
    results.numSimPeriods = numSimPeriods;
    for (const PanelFile<Panels>& f : files) results.panels.push_back({f.file, (panels.*f.panel).release()});
    if (keepTables) results.model = std::move(model);
    return results;
}

}  // namespace kestrune
