// The build's version, as every executable's --version and every manifest
// give it: the project's release and the git description of the checkout it
// was built from (`git describe --always --dirty --tags` at build time,
// "unknown" outside a git checkout).
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

const char* releaseVersion();  // "0.1.0"
const char* gitDescription();  // "16bc8dd", "16bc8dd-dirty", "v0.1-3-g16bc8dd" or "unknown"

// "0.1.0 (git 16bc8dd)".
std::string version();

// "<program> 0.1.0 (git 16bc8dd)\n": what --version prints.
std::string versionLine(std::string_view program);

}  // namespace kestrune
