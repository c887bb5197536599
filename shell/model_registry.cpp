/*
 * Takes the models' descriptions from the program registry, so a program added there appears here
 * too.
 */
#include "shell/model_registry.h"

#include <vector>

#include "shell/program_registry.h"

namespace kestrune {

ModelList knownModels() {
    // Points into the entries held by programs(), which last until exit.
    static const std::vector<const ModelDescription*> models = [] {
        std::vector<const ModelDescription*> m;
        for (const ProgramEntry* p : programs()) m.push_back(&p->description);
        return m;
    }();
    return models;
}

const ModelDescription& modelDescription(std::string_view program) { return programEntry(program).description; }

}  // namespace kestrune
