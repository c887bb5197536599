/*
 * Builds the version text from release and git description, and a newline-ended line for a
 * program.
 */
#include "base/version.h"

namespace kestrune {

std::string version() { return std::string(releaseVersion()) + " (git " + gitDescription() + ")"; }

std::string versionLine(std::string_view program) { return std::string(program) + " " + version() + "\n"; }

}  // namespace kestrune
