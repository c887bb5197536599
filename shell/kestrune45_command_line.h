// kestrune45 as its command line shows it: its name, its --help line and
// its input files (shell/program_shell.h).
#pragma once

#include "shell/program_shell.h"

namespace kestrune45 {

const kestrune::ProgramInfo& program();

}  // namespace kestrune45
