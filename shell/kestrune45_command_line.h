// The kestrune45 program around the run: the command line, the inputs
// loaded from --iofiles, the run with the given kernels, and the messages,
// errors and exit status of the program (shell/program_shell.h).
#pragma once

#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "shell/program_shell.h"
#include "kestrune45/description.h"
#include "kestrune45/run.h"

namespace kestrune45 {

// kestrune45 as the shell sees it.
struct Program {
    using Inputs = kestrune45::Inputs;
    using Kernels = kestrune45::Kernels;
    using RunSettings = kestrune45::RunSettings;
    static constexpr const char* name = "kestrune45";
    static constexpr const char* summary =
        "kestrune45: solve and simulate the life-cycle model of saving by single retirees with chosen medical "
        "spending";
    // The other program's input set is told for what it is before any file is read.
    static Inputs loadInputs(const std::string& dir) {
        kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
        return kestrune45::loadInputs(dir);
    }
    static void run(const Inputs& in, const RunSettings& s, const Kernels& k) { kestrune45::run(in, s, k); }
    static Kernels continuousKernels() { return kestrune45::continuousKernels(); }
    static std::vector<std::string> inputFileNames() {
        std::vector<std::string> names;
        for (const kestrune::InputFileDescription& f : description().inputs) names.push_back(f.file);
        return names;
    }
};

// What main() returns: 0 after a run, 2 after an error (one line on standard
// error), 1 when nu or omega is 0 (after its line on standard output).
// `kernels` solve the run unless --solver continuous asks for
// continuousKernels().
int runCommandLine(int argc, char** argv, const Kernels& kernels);

}  // namespace kestrune45
