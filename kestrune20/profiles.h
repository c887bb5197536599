// Age profiles of income, survival, health transitions and the moments of
// log medical costs, on the permanent-income grid.
#pragma once

#include "kestrune20/inputs.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// Fills the profile tables from the coefficient files and applies the tax,
// income, medical-cost and mortality switches (zeroing the tax rates when
// switchTax is 0). Prints "Incompatible timespans!!! \n" when the period
// count is not 33 and goes on.
void buildProfiles(Model& model, const ModelInputs& in);

}  // namespace kestrune20
