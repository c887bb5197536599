/*
 * Gives callers the compile-time description through one ordinary function.
 */
#include "kestrune20/description.h"

namespace kestrune20 {

const kestrune::ModelDescription& description() { return described::kDescription; }

}  // namespace kestrune20
