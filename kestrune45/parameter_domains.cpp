#include "kestrune45/parameter_domains.h"

#include "base/errors.h"
#include "driver/run_frame.h"
#include "kestrune45/description.h"

namespace kestrune45 {

namespace {

using kestrune::CheckedBy;
using kestrune::Domain;
using kestrune::DomainCondition;
using kestrune::DomainRule;
using kestrune::ParameterDomain;
using Test = DomainCondition::Test;

// nu and omega of 0 end the run in getUtility (status 1), as they always have;
// a number of model periods other than 33 is the timespan warning; beta above
// 1 is a model like any other.
const std::vector<DomainRule> kRules = {
    // Spending k c^(nu / omega) + c rises with consumption only for nu / omega
    // above 0: otherwise its split into consumption and medical goods has no
    // single answer (and the split's bisection runs to its limit in every state).
    {"omega", Domain::sameSign, {}, CheckedBy::domains, "nu"},
    // (b + K0)^(1 - nu) for bequests b from 0: undefined below 0.
    {"K0", Domain::nonNegative},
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
    if (!row) throw kestrune::InputError("kestrune45 has no parameter '" + std::string(name) + "'");
    ModelInputs changed = inputs;
    kestrune::setElement(*vectorFinder(changed)(row->file), row->element, value);
    checkAllParameterDomains(changed);
}

}  // namespace kestrune45
