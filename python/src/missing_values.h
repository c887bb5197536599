// A run's panels with NaN wherever the tidy table has none: the programs'
// missing-value markers and the entries a program never writes, by the
// export's one rule (formats/export/run_panels.h), so that run() and
// panel_frame agree.
#pragma once

#include <string>
#include <vector>

#include "driver/run_output.h"

namespace kestrune::python {

// `panels` as a run returns them, changed in place; `mstatsim` is the
// sample's period-0 statuses and on ((numSimPeriods + 1) x numSim values).
void missingAsNaN(const std::string& program, const std::vector<double>& mstatsim, int numSim, int numSimPeriods,
                  std::vector<NamedPanel>& panels);

}  // namespace kestrune::python
