/*
 * Hands out the compile-time description constant through an ordinary run-time function.
 */
#include "kestrune45/description.h"

namespace kestrune45 {

const kestrune::ModelDescription& description() { return described::kDescription; }

}  // namespace kestrune45
