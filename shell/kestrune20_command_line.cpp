#include "shell/kestrune20_command_line.h"

#include "kestrune20/description.h"
#include "kestrune20/inputs.h"
#include "shell/model_registry.h"

namespace kestrune20 {

namespace {

std::vector<std::string> inputFileNames() {
    std::vector<std::string> names;
    for (const InputFile& f : kInputFiles) names.push_back(f.file);
    return names;
}

}  // namespace

const kestrune::ProgramInfo& program() {
    static const kestrune::ProgramInfo info{
        "kestrune20",
        "kestrune20: solves and simulates the model of single retirees with exogenous medical costs and a "
        "random return on savings.",
        inputFileNames()};
    return info;
}

Inputs readInputSet(const std::string& dir) {
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
    return loadInputs(dir);
}

}  // namespace kestrune20
