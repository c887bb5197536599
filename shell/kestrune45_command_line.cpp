/*
 * Serves the program's name, help line and input files from its description, and loads inputs
 * behind the same ownership check.
 */
#include "shell/kestrune45_command_line.h"

#include "kestrune45/description.h"
#include "shell/model_registry.h"

namespace kestrune45 {

const kestrune::ProgramInfo& program() {
    // Uses description() alone: programs() calls this while building its entries, so calling
    // knownModels() here would re-enter that initialisation.
    static const kestrune::ProgramInfo info{
        description().program,
        "kestrune45: solve and simulate the life-cycle model of saving by single retirees with chosen medical "
        "spending",
        kestrune::inputFileNames(description())};
    return info;
}

Inputs readInputSet(const std::string& dir) {
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
    return loadInputs(dir);
}

}  // namespace kestrune45
