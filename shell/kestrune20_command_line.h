// kestrune20 as its command line shows it: its name, its --help line and
// its input files (shell/program_shell.h).
#pragma once

#include "shell/program_shell.h"

namespace kestrune20 {

const kestrune::ProgramInfo& program();

}  // namespace kestrune20
