/*
 * Finds a program's parameter domains by turning its name into a model description and looking
 * that up in a fixed table.
 */
#include "apps/model_registry.h"
#include "common/errors.h"
#include "kestrune20/description.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune45/description.h"
#include "kestrune45/parameter_domains.h"

namespace kestrune {

namespace {

struct ModelDomains {
    const ModelDescription* model;
    const std::vector<ParameterDomain>& (*domains)();
};

constexpr ModelDomains kDomains[] = {{&kestrune45::described::kDescription, &kestrune45::parameterDomains},
                                     {&kestrune20::described::kDescription, &kestrune20::parameterDomains}};

}  // namespace

const std::vector<ParameterDomain>& parameterDomainsOf(std::string_view program) {
    const ModelDescription& m = modelDescription(program);
    // Matching by address works because modelDescription returns one of the very objects the table
    // points to; an unknown name has already thrown there.
    for (const ModelDomains& d : kDomains)
        if (d.model == &m) return d.domains();
    throw InputError("no parameter domains for " + std::string(program));
}

}  // namespace kestrune
