// kestrune45 as the estimator runs it: its inputs, lean run and moments.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_frame.h"
#include "shell/kestrune45_command_line.h"
#include "estimate/program_runner.h"
#include "kestrune45/moments.h"
#include "kestrune45/output_names.h"
#include "kestrune45/run.h"

namespace kestrune::estimate {

// The traits of kestrune45 for ProgramRunner (estimate/program_runner.h).
struct Kestrune45Model {
    using Inputs = kestrune45::Inputs;
    using Results = kestrune45::Results;
    static constexpr const char* name = "kestrune45";
    static Inputs loadInputs(const std::string& dir) { return kestrune45::readInputSet(dir); }
    static Matrix* inputMatrix(Inputs& in, std::string_view file) { return kestrune45::inputMatrix(in, file); }
    static void checkInputs(const Inputs& in) { kestrune45::checkInputs(in); }
    static Results run(const Inputs& in, const RunSettings& s) { return kestrune45::run(in, s); }
    static MomentSample momentSample(const Inputs& in, const Results& r) { return kestrune45::momentSample(in, r); }
    static std::vector<std::string> panelFileNames() { return kestrune45::panelFileNames(); }
    static const Matrix& statuses(const Inputs& in) { return in.sample.marstatsimptr; }
    static const MomentPanelFiles& momentPanelFiles() { return kestrune45::momentPanelFiles(); }
};

using Kestrune45Runner = ProgramRunner<Kestrune45Model>;

// The runner over `inputs` (a named-input TOML file or an input directory).
std::unique_ptr<Kestrune45Runner> makeKestrune45Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups);

}  // namespace kestrune::estimate
