// The two models' descriptions, for whatever serves both programs (their
// command lines, the tools, the batch runner, the estimator, the Python
// package). What tells their files apart is formats/model_description.h's
// inputSetOwner, runOwner and refuseOtherInputSet, given knownModels().
#pragma once

#include <string_view>

#include "formats/model_description.h"

namespace kestrune {

// Every program's description, in the order of programs() (shell/program_registry.h).
ModelList knownModels();

// The description of the named program; throws InputError "program \"NAME\"
// is neither kestrune45 nor kestrune20".
const ModelDescription& modelDescription(std::string_view program);

}  // namespace kestrune
