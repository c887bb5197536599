// The two models' descriptions, for whatever serves both programs (the tools,
// the batch runner, the Python package), and what tells their files apart.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/parameter_domain.h"
#include "formats/model_description.h"

namespace kestrune {

// kestrune45's and kestrune20's descriptions, in that order.
std::span<const ModelDescription* const> knownModels();

// The description of the named program; throws InputError "program \"NAME\"
// is neither kestrune45 nor kestrune20".
const ModelDescription& modelDescription(std::string_view program);

// "neither kestrune45 nor kestrune20", as messages name the programs.
std::string neitherProgram();

// The parameter domains of the named program (its parameter_domains.h).
const std::vector<ParameterDomain>& parameterDomainsOf(std::string_view program);

// The program whose input set lies in dir, told by the marker input files
// present (mu_mean.fmt, mnlnmxs.fmt). Throws FileError naming dir when none
// or both: "holds no input set (neither mu_mean.fmt nor mnlnmxs.fmt)".
const ModelDescription& inputSetOwner(const std::string& dir);

// The same for a finished run, told by the marker panels (_musim.fmt,
// medexsim.fmt): "holds no finished run (neither _musim.fmt nor medexsim.fmt)".
const ModelDescription& runOwner(const std::string& dir);

// For `expected`, about to read the input set in dir: when dir holds another
// program's set (its marker input file and not expected's), throws FileError
// naming dir: "this is a kestrune20 input set (it has mnlnmxs.fmt, ...);
// kestrune45 reads job.fmt, mu_mean.fmt, ... in their place". Otherwise
// nothing: the reader's own messages stay as they are.
void refuseOtherInputSet(const std::string& dir, const ModelDescription& expected);

}  // namespace kestrune
