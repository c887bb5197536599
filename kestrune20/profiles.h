// Age profiles of income, survival, health transitions and the moments of
// log medical costs, on the permanent-income grid.
#pragma once

#include "kestrune20/inputs.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// Whether agevec.fmt's period count is the model's 33 (otherwise the run
// prints "Incompatible timespans!!! \n" and goes on).
bool periodCountMatches(const Parameters& par);

// Fills the profile tables from the coefficient files and applies the tax,
// income, medical-cost and mortality switches (zeroing the tax rates when
// switchTax is 0). A period count other than 33 moves where the variance
// terms are read from.
void buildProfiles(Model& model, const ModelInputs& in);

}  // namespace kestrune20
