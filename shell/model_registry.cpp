#include "shell/model_registry.h"

#include <string>

#include "base/errors.h"
#include "kestrune20/description.h"
#include "kestrune45/description.h"

namespace kestrune {

namespace {

constexpr const ModelDescription* kModels[] = {&kestrune45::described::kDescription,
                                               &kestrune20::described::kDescription};

}  // namespace

ModelList knownModels() { return kModels; }

const ModelDescription& modelDescription(std::string_view program) {
    for (const ModelDescription* m : kModels)
        if (program == m->program) return *m;
    throw InputError("program \"" + std::string(program) + "\" is " + neitherProgram(kModels));
}

}  // namespace kestrune
