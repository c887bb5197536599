/*
 * Moves a run's panel values into the export's own panel records, has fillUnwritten put a quiet
 * NaN in the entries it counts as unwritten, and moves the values back into the same NamedPanel
 * entries, matched by file name.
 */
#include "python/src/missing_values.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "shell/model_registry.h"
#include "formats/export/run_panels.h"

namespace kestrune::python {

void missingAsNaN(const std::string& program, const std::vector<double>& mstatsim, int numSim, int numSimPeriods,
                  std::vector<NamedPanel>& panels) {
    exporter::RunPanels run;
    run.program = program;
    run.numSim = numSim;
    run.numSimPeriods = numSimPeriods;
    run.mstatsim = mstatsim;
    for (const exporter::PanelInfo& info : modelDescription(program).panels)
        for (NamedPanel& p : panels)
            if (p.file == info.file) run.panels.push_back({&info, std::move(p.matrix.data)});
    // Fewer matches than panels means an unmatched file name. The matched panels have already
    // given up their values when this throws.
    if (run.panels.size() != panels.size()) throw std::logic_error("missingAsNaN: a panel the export does not know");
    run.fillUnwritten(std::numeric_limits<double>::quiet_NaN());
    for (exporter::Panel& p : run.panels)
        for (NamedPanel& named : panels)
            if (named.file == p.info->file) named.matrix.data = std::move(p.values);
}

}  // namespace kestrune::python
