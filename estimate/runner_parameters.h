// The parameters an estimation may move: the real-valued elements of the
// programs' parameter vectors, by the names of the named-input TOML files
// ("beta", or with its table "prefvec.beta"), and the model runner's
// mapping of a refused run to a status and a message.
#pragma once

#include <cstddef>
#include <exception>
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

// The evaluation of a run that ended with `error` (the exception it threw):
// the status the program would exit with (1 and its text for RunExit, 3 when
// the machine ran out of a resource, 2 for anything else) and the error's
// one-line message.
Evaluation refusedEvaluation(const std::exception_ptr& error);

}  // namespace kestrune::estimate
