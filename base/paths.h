// Paths as every layer joins and creates them.
#pragma once

#include <string>

namespace kestrune {

// Directory joined with a file name ("dir" + "/" + name unless dir ends in '/').
std::string joinPath(const std::string& dir, const std::string& name);

// Creates dir and any missing parents; FileError naming dir ("cannot create
// directory (...)") when that fails.
void createDirectories(const std::string& dir);

}  // namespace kestrune
