/*
 * Builds the program's name, help line and input file list once from its description, and loads a
 * directory's inputs after a check of whose they are.
 */
#include "shell/kestrune20_command_line.h"

#include "kestrune20/description.h"
#include "shell/model_registry.h"

namespace kestrune20 {

const kestrune::ProgramInfo& program() {
    static const kestrune::ProgramInfo info{
        description().program,
        "kestrune20: solves and simulates the model of single retirees with exogenous medical costs and a "
        "random return on savings.",
        kestrune::inputFileNames(description())};
    return info;
}

Inputs readInputSet(const std::string& dir) {
    // Comes before loadInputs so that another model's directory is refused first.
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
    return loadInputs(dir);
}

}  // namespace kestrune20
