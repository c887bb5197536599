#include "shell/kestrune20_command_line.h"

namespace kestrune20 {

int runCommandLine(int argc, char** argv, const Kernels& kernels) {
    return kestrune::runCommandLine<Program>(argc, argv, kernels);
}

}  // namespace kestrune20
