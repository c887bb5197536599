// What the command lines of the programs and tools share around CLI11:
// --help, a bad option, and an output directory made on demand.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace kestrune {

// Parses argv into app. Returns false after --help (its text printed on
// standard output when `print`). A bad option throws InputError with CLI11's
// message and " (see --help)".
bool parseToolOptions(CLI::App& app, int argc, char** argv, bool print = true);

// Creates dir and any missing parents; FileError naming dir ("cannot create
// directory (...)") when that fails.
void createDirectories(const std::string& dir);

}  // namespace kestrune
