// Whether an output would replace one of a tool's own inputs, told by what
// the names will be: absolute, normalised, symbolic links resolved as far as
// they exist. Checked before any work, so that a tool never reads a file and
// then puts its output in the file's place.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

// Whether putting a file in place at `output` would replace the file that
// `input` names: either the name itself (its directory resolved: a link at
// the name is what a commit replaces) or the file a link there leads to.
bool replacesInput(const std::string& output, const std::string& input);

// Throws FileError(output, "is <what> (<input>); an output must not replace
// an input") for the first of `inputs` that `output` would replace; `what`
// says what the input is to the tool ("a file the export reads").
void refuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs, const char* what);

}  // namespace kestrune
