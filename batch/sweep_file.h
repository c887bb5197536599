// The [sweep] table of a runs file (batch/runs_file.h describes its keys).
// Internal to batch/: runs_file.cpp reads it with the runs.
#pragma once

#include <filesystem>
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "batch/runs_file.h"

namespace kestrune {

// Reads and checks the table; InputError "<file>: sweep: ..." naming the key
// and its line.
SweepSpec readSweep(const std::string& file, const toml::node& node, const std::filesystem::path& base);

}  // namespace kestrune
