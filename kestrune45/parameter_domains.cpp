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

// The domains of every parameter vector but the job number.
const std::vector<ParameterDomain> kDomains = kestrune::domainTable(description(), kRules, [](std::string_view file) {
    return file != description().inputs.front().file;  // job.fmt: the job number, no model parameter
});

}  // namespace

// Hands out the table itself, not a copy. The vector is filled during static initialisation, so do
// not call this from the initialiser of a global in another source file.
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
    kestrune::checkChangedDomains(kDomains, kestrune::vectorsOf(kInputFiles, inputs), "kestrune45", name, value);
}

}  // namespace kestrune45
