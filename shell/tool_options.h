// What the command lines of the programs and tools share around CLI11:
// --help, --version and a bad option (directories: base/paths.h).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/paths.h"

namespace kestrune {

// Parses argv into app, which gains --version. Returns false after --help or
// --version (the help text, or versionLine() of the app's name, printed on
// standard output when `print`). A bad option throws InputError with CLI11's
// message and " (see --help)".
bool parseToolOptions(CLI::App& app, int argc, char** argv, bool print = true);

}  // namespace kestrune
