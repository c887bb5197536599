#include "kestrune20/parameter_domains.h"

#include "base/errors.h"
#include "driver/run_frame.h"
#include "kestrune20/description.h"

namespace kestrune20 {

namespace {

using kestrune::CheckedBy;
using kestrune::Domain;
using kestrune::DomainCondition;
using kestrune::DomainRule;
using kestrune::ParameterDomain;
using Test = DomainCondition::Test;

// nu of 0 or 1 has its own utility forms; a number of model periods other
// than 33 is the timespan warning; beta above 1 is a model like any other.
const std::vector<DomainRule> kRules = {
    // (b + K0)^(1 - nu) for bequests b from 0: undefined below 0.
    {"K0", Domain::nonNegative},
    // The lowest point of the cash-on-hand and consumption grids, whose
    // points are squares of a line from its square root.
    {"eMin", Domain::nonNegative},
    {"sigma_r", Domain::shockDeviation, {Test::equals, "switchRor", 1}, CheckedBy::shocks},
    {"rhoHC", Domain::shockAutocorrelation, {Test::equals, "switchZeta", 1}, CheckedBy::shocks},
    // The standard deviations are their square roots.
    {"sigma_epsilon_sq", Domain::nonNegative, {}, CheckedBy::domains, nullptr, true},
    {"sigma_xi_sq", Domain::nonNegative, {}, CheckedBy::domains, nullptr, true},
};

template <class In>
auto vectorFinder(In& in) {
    return [&in](std::string_view file) -> decltype(&in.prefvec) {
        if (file == "prefvec.fmt") return &in.prefvec;
        if (file == "asstvec.fmt") return &in.asstvec;
        if (file == "agevec.fmt") return &in.agevec;
        if (file == "swchvec.fmt") return &in.swchvec;
        if (file == "simvec.fmt") return &in.simvec;
        if (file == "medexvec.fmt") return &in.medexvec;
        return nullptr;
    };
}

kestrune::VectorLookup vectorsOf(const ModelInputs& in) { return vectorFinder(in); }

// The domains of the parameter vectors ModelInputs holds (not job.fmt's number).
const std::vector<ParameterDomain> kDomains = kestrune::domainTable(description(), kRules, [](std::string_view file) {
    ModelInputs none;
    return vectorFinder(none)(file) != nullptr;
});

}  // namespace

const std::vector<ParameterDomain>& parameterDomains() { return kDomains; }

void checkParameterDomains(const ModelInputs& inputs, const std::string& dir) {
    kestrune::checkRunDomains(kDomains, vectorsOf(inputs), dir);
}

void checkAllParameterDomains(const ModelInputs& inputs) { kestrune::checkAllDomains(kDomains, vectorsOf(inputs)); }

std::optional<kestrune::DomainRefusal> parameterDomainRefusal(const kestrune::VectorOf& vectors) {
    return kestrune::domainRefusal(kDomains, vectors);
}

void checkParameterValue(const ModelInputs& inputs, std::string_view name, double value) {
    const ParameterDomain* row = kestrune::findParameterDomain(kDomains, name);
    if (!row) throw kestrune::InputError("kestrune20 has no parameter '" + std::string(name) + "'");
    ModelInputs changed = inputs;
    kestrune::setElement(*vectorFinder(changed)(row->file), row->element, value);
    checkAllParameterDomains(changed);
}

}  // namespace kestrune20
