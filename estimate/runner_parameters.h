// The parameters an estimation may move: the real-valued elements of the
// programs' parameter vectors, by the names of the named-input TOML files
// ("beta", or with its table "prefvec.beta").
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "estimate/model_runner.h"

namespace kestrune::estimate {

// Where a parameter lives: element `element` of the input file `file`
// ("prefvec.fmt", 1 for beta).
struct ParameterSlot {
    std::string file;
    std::size_t element = 0;
};

// The slot of the real-valued parameter `name` of `program`; nullopt for a
// name that is none (unknown, or a size, age or switch, which take whole
// numbers and are no estimation's business).
std::optional<ParameterSlot> parameterSlot(const std::string& program, const std::string& name);

}  // namespace kestrune::estimate
