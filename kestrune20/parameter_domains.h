// The domain of every element of kestrune20's parameter vectors: where the model's
// arithmetic is defined and no NaN reaches a table. The one table read by the
// program (before the solve), kestrune-inputs make, the Python package and
// the estimator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/parameter_domain.h"
#include "kestrune20/inputs.h"

namespace kestrune20 {

// Every element of the six parameter vectors, in file order; a
// parameter with a domain that depends on another has a row per condition.
const std::vector<kestrune::ParameterDomain>& parameterDomains();

// The program's own check, before the solve: every row the input reader and
// the shock check do not already refuse. Throws kestrune::FileError naming
// the file in `dir` and the element: "DIR/medexvec.fmt: element 3
// (sigma_xi_sq, the variance of the transitory medical shock) is -0.35; it
// must be 0 or more".
void checkParameterDomains(const Inputs& inputs, const std::string& dir);

// Every row, the reader's and the shock check's included, by name: throws
// kestrune::InputError "sigma_xi_sq is -0.35; it must be 0 or more". For
// inputs built outside the programs (kestrune-inputs make, Python).
void checkAllParameterDomains(const Inputs& inputs);

// The same check of the set with the named parameter set to `value` (the
// inputs themselves unchanged), as Python's set_parameter needs it; an
// unknown name throws kestrune::InputError "kestrune20 has no parameter 'NAME'".
void checkParameterValue(const Inputs& inputs, std::string_view name, double value);

}  // namespace kestrune20
