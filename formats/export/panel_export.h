// A finished run's panels as one tidy table (CSV) or as HDF5 datasets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/export/run_panels.h"

namespace kestrune::exporter {

// The CSV text, handed out in pieces to `sink`: a header, then one row per
// individual and period (individual-major): id, period, age, sex (0 man, 1
// woman), permanentIncome, status, health, then every panel. Markers and
// entries the program never writes are empty fields.
void writeCsv(const RunPanels& run, const std::function<void(const std::string&)>& sink);

// One dataset per panel, (numSimPeriods + 1) x numSim doubles as the program
// wrote them, with attributes naming the units, the marker and the source
// file; pisim96 and agesim96 as vectors; the program, the sizes and the
// markers as attributes of the file. The bytes of the whole file, made in
// memory; `path` names it in errors (FileError). The caller writes them.
std::vector<unsigned char> hdf5Image(const RunPanels& run, const std::string& path);

}  // namespace kestrune::exporter
