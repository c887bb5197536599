// kestrune20 as the estimator runs it: its inputs, lean run and moments.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_frame.h"
#include "shell/kestrune20_command_line.h"
#include "estimate/program_runner.h"
#include "kestrune20/moments.h"
#include "kestrune20/output_names.h"
#include "kestrune20/run.h"

namespace kestrune::estimate {

// The traits of kestrune20 for ProgramRunner (estimate/program_runner.h).
struct Kestrune20Model {
    using Inputs = kestrune20::Inputs;
    using Results = kestrune20::Results;
    static constexpr const char* name = "kestrune20";
    static Inputs loadInputs(const std::string& dir) { return kestrune20::readInputSet(dir); }
    static Matrix* inputMatrix(Inputs& in, std::string_view file) { return kestrune20::inputMatrix(in, file); }
    static void checkInputs(const Inputs& in) { kestrune20::checkInputs(in); }
    static Results run(const Inputs& in, const RunSettings& s) { return kestrune20::run(in, s); }
    static MomentSample momentSample(const Inputs& in, const Results& r) { return kestrune20::momentSample(in, r); }
    static std::vector<std::string> panelFileNames() { return kestrune20::panelFileNames(); }
    static const Matrix& statuses(const Inputs& in) { return in.sample.mstatsim; }
    static const MomentPanelFiles& momentPanelFiles() { return kestrune20::momentPanelFiles(); }
};

using Kestrune20Runner = ProgramRunner<Kestrune20Model>;

// The runner over `inputs` (a named-input TOML file or an input directory).
std::unique_ptr<Kestrune20Runner> makeKestrune20Runner(const std::string& inputs, SolverKind solver,
                                                       const MomentGroups& groups);

}  // namespace kestrune::estimate
