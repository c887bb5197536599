// The kestrune20 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program (shell/program_shell.h).
#pragma once

#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "shell/program_shell.h"
#include "kestrune20/description.h"
#include "kestrune20/run.h"

namespace kestrune20 {

// kestrune20 as the shell sees it.
struct Program {
    using Inputs = kestrune20::Inputs;
    using Kernels = kestrune20::Kernels;
    using RunSettings = kestrune20::RunSettings;
    static constexpr const char* name = "kestrune20";
    static constexpr const char* summary =
        "kestrune20: solves and simulates the model of single retirees with exogenous medical costs and a "
        "random return on savings.";
    // The other program's input set is told for what it is before any file is read.
    static Inputs loadInputs(const std::string& dir) {
        kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
        return kestrune20::loadInputs(dir);
    }
    static void run(const Inputs& in, const RunSettings& s, const Kernels& k) { kestrune20::run(in, s, k); }
    static Kernels continuousKernels() { return kestrune20::continuousKernels(); }
    static std::vector<std::string> inputFileNames() {
        std::vector<std::string> names;
        for (const kestrune::InputFileDescription& f : description().inputs) names.push_back(f.file);
        return names;
    }
};

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error). `kernels` solve the run unless --solver continuous asks for the
// continuous solver's.
int runCommandLine(int argc, char** argv, const Kernels& kernels);

}  // namespace kestrune20
