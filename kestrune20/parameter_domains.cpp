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

// The domains of every parameter vector.
const std::vector<ParameterDomain> kDomains =
    kestrune::domainTable(description(), kRules, [](std::string_view) { return true; });

}  // namespace

const std::vector<ParameterDomain>& parameterDomains() { return kDomains; }

void checkParameterDomains(const Inputs& inputs, const std::string& dir) {
    kestrune::checkRunDomains(kDomains, kestrune::vectorsOf(kInputFiles, inputs), dir);
}

void checkAllParameterDomains(const Inputs& inputs) {
    kestrune::checkAllDomains(kDomains, kestrune::vectorsOf(kInputFiles, inputs));
}

std::optional<kestrune::DomainRefusal> parameterDomainRefusal(const kestrune::VectorOf& vectors) {
    return kestrune::domainRefusal(kDomains, vectors);
}

void checkParameterValue(const Inputs& inputs, std::string_view name, double value) {
    kestrune::checkChangedDomains(kDomains, kestrune::vectorsOf(kInputFiles, inputs), "kestrune20", name, value);
}

}  // namespace kestrune20
