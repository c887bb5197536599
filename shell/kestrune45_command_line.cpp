#include "shell/kestrune45_command_line.h"

#include "kestrune45/description.h"
#include "kestrune45/inputs.h"
#include "shell/model_registry.h"

namespace kestrune45 {

namespace {

std::vector<std::string> inputFileNames() {
    std::vector<std::string> names;
    for (const InputFile& f : kInputFiles) names.push_back(f.file);
    return names;
}

}  // namespace

const kestrune::ProgramInfo& program() {
    static const kestrune::ProgramInfo info{
        "kestrune45",
        "kestrune45: solve and simulate the life-cycle model of saving by single retirees with chosen medical "
        "spending",
        inputFileNames()};
    return info;
}

Inputs readInputSet(const std::string& dir) {
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, description());
    return loadInputs(dir);
}

}  // namespace kestrune45
