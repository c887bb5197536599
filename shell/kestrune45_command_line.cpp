#include "shell/kestrune45_command_line.h"

namespace kestrune45 {

int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    return kestrune::runCommandLine<Program>(argc, argv, kernels);
}

}  // namespace kestrune45
