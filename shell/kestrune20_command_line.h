// kestrune20 as its command line shows it: its name, its --help line and
// its input files (shell/program_shell.h).
#pragma once

#include <string>

#include "shell/program_shell.h"
#include "kestrune20/inputs.h"

namespace kestrune20 {

const kestrune::ProgramInfo& program();

// The program's inputs from dir as the program reads them; the other
// program's input set is told for what it is before any file is read.
Inputs readInputSet(const std::string& dir);

}  // namespace kestrune20
