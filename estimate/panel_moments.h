// kestrune-estimate data-moments: the moments of a survey panel (a CSV table,
// one row a person and year) by the program's own moment definition, in the
// layout of a data file, with the bootstrap's variances over people.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "driver/person_years.h"
#include "formats/csv_table.h"
#include "numerics/moments.h"
#include "estimate/simulate_moments.h"

namespace kestrune::estimate {

// The data-moments TOML file.
struct PanelMomentsConfig {
    std::string file;
    std::string table;    // the CSV table (resolved against the TOML's directory)
    std::string program;  // whose moment families and names
    long long minCell = 0;
    kestrune::MomentGroups groups;
    BootstrapSettings bootstrap;  // draws and seed; the defaults are simulate-moments'
    bool incomeLevels = false;    // permanent_income = "level"
    std::array<std::string, kPanelColumns> columns;  // [columns]: the table's name of each key, "" not mapped
    // The named-input TOML or input directory that --sample takes the rest of
    // the program's input set from (resolved against the TOML's directory);
    // "" when not given.
    std::string inputs;
};

// Reads the file. Throws InputError naming the file, the key and its line
// for an unknown key, a value of the wrong type or range, a missing table,
// program, or [columns] id, age or alive.
PanelMomentsConfig readPanelMomentsConfig(const std::string& path);

// The program's facts the panel's moments take: the wealth families' name
// and its age offset of the first moment period (kestrune20: 1), as the
// program registry has them. Throws InputError for another program.
struct ProgramMomentFacts {
    std::string wealthName;
    int firstRow = 0;
};
ProgramMomentFacts programMomentFacts(const std::string& program);

// The mapped columns of the table as numbers (an empty field NaN). Throws
// InputError naming the table for a mapped column it lacks, and the line
// and column for a field that is not a number.
PersonYearTable personYearTable(const CsvTable& csv, const PanelMomentsConfig& config);

// The moments of the panel: those of families without their column are left
// out (one note each), the rest kept or dropped as simulate-moments keeps
// them (min_cell, no value, no variance; warnings name each).
struct PanelMoments {
    DataMoments data;
    std::vector<std::string> notes;
};
PanelMoments panelMoments(const PersonYears& panel, const kestrune::MomentGroups& groups, long long minCell,
                          const BootstrapSettings& bootstrap);

// Reads the config's table, writes its moments to outCsv; notes and
// warnings go to `warn`. With a sampleDir (--sample), also writes there the
// program's whole input set: the panel's people as its sample
// (driver/panel_sample.h, the draws from the config's seed) and the rest of
// the set from the config's inputs. Every check (the outputs replace no file
// read, nothing but a regular file stands at an output's name, the sample's
// refusals) comes before the bootstrap, and DIR is made only when the sample
// is; the sample is put in place, then the moments. Throws InputError when
// --sample is given without inputs, and panelSample's refusals.
void dataMomentsCommand(const PanelMomentsConfig& config, const std::string& outCsv, int threads,
                        const std::function<void(const std::string&)>& warn, const std::string& sampleDir = "");

}  // namespace kestrune::estimate
