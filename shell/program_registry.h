// Every program of the package, one entry each: what the batch, the sweep,
// the estimator, the Python package and the benchmarks ask of a program,
// whichever it is. The entry is the only place outside a program's folder
// that names it; a new program is a new entry (program_registry.cpp) and its
// folder.
#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/model_description.h"
#include "formats/panel.h"
#include "driver/moment_sample.h"
#include "driver/panel_sample.h"
#include "driver/parameter_domain.h"
#include "driver/run_frame.h"
#include "driver/run_settings.h"
#include "shell/model_registry.h"
#include "shell/program_shell.h"

namespace kestrune {

// A program's inputs record (its Inputs), whichever the program; only the
// entry that made it reads it.
using ProgramInputs = std::any;

// A table of the model after a run, seen without a copy: its name as the
// Python package keys it ("valueF", "aA"), its shape and its values
// (row-major, the last index fastest).
struct ModelTable {
    const char* name;
    std::vector<std::ptrdiff_t> shape;
    const double* data;
};

// What a run hands back, whichever the program: the sample's size and the
// simulated panels in writing order (driver/run_results.h); with the run's
// keepTables, the program's model and its tables, which point into it.
struct ProgramResults {
    int numSim = 0, numSimPeriods = 0;
    std::vector<NamedPanel> panels;
    std::shared_ptr<const void> model;
    std::vector<ModelTable> tables;
};

struct ProgramEntry {
    const ModelDescription& description;  // its files, elements, panels and markers
    const ProgramInfo& info;               // its name, --help line and input files
    const MomentPanelFiles& momentPanelFiles;
    const std::vector<ParameterDomain>& parameterDomains;
    std::span<const SolverKind> solvers;

    const char* name() const { return info.name; }

    // An empty inputs record (every matrix empty), to be filled by inputMatrix.
    ProgramInputs (*emptyInputs)();
    // The inputs of dir as the program reads them; the other program's input
    // set told for what it is before any file is read.
    ProgramInputs (*readInputSet)(const std::string& dir);
    // The matrix of an input file ("prefvec.fmt") in the record; nullptr for
    // no input file of the program.
    Matrix* (*inputMatrix)(ProgramInputs& inputs, std::string_view file);
    // The checks of loadInputs on a record built in memory.
    void (*checkInputs)(const ProgramInputs& inputs);
    // The program's domain check of its parameter vectors with `name` set to
    // `value`; InputError naming the parameter.
    void (*checkParameterValue)(const ProgramInputs& inputs, std::string_view name, double value);
    // The sample's statuses as given (mstatsim.fmt).
    const Matrix& (*statuses)(const ProgramInputs& inputs);
    // The program's run, its phases in order (the program's run()).
    ProgramResults (*run)(const ProgramInputs& inputs, const RunSettings& settings);
    // The moment sample of a run of `inputs`.
    MomentSample (*momentSample)(const ProgramInputs& inputs, const ProgramResults& results);
    // Replaces the sample of `inputs` (and simvec's size) by a survey panel's.
    void (*placePanelSample)(ProgramInputs& inputs, const PanelSample& sample);
};

// Every program, in the order messages list them (kestrune45, kestrune20).
std::span<const ProgramEntry* const> programs();

// The entry of the named program; nullptr for none.
const ProgramEntry* findProgram(std::string_view name);

// The entry of the named program; throws InputError "program \"NAME\" is
// neither kestrune45 nor kestrune20".
const ProgramEntry& programEntry(std::string_view name);

// "kestrune45 or kestrune20": the programs' names for a refusal's text.
std::string programNameList(const char* quote = "");

}  // namespace kestrune
