#include "kestrune20/parameter_domains.h"

#include "base/errors.h"
#include "driver/run_frame.h"

namespace kestrune20 {

namespace {

using kestrune::CheckedBy;
using kestrune::Domain;
using kestrune::DomainCondition;
using kestrune::ParameterDomain;
using Test = DomainCondition::Test;

// nu of 0 or 1 has its own utility forms; a number of model periods other
// than 33 is the timespan warning; beta above 1 is a model like any other.
const std::vector<ParameterDomain> kDomains = {
    {"prefvec.fmt", 0, "delta", "the health shifter of utility", Domain::finite, {}, CheckedBy::reader},
    {"prefvec.fmt", 1, "beta", "the discount factor", Domain::finite, {}, CheckedBy::reader},
    {"prefvec.fmt", 2, "nu", "the curvature of utility", Domain::finite, {}, CheckedBy::reader},
    {"prefvec.fmt", 3, "bequestWeight", "the raw bequest weight", Domain::finite, {}, CheckedBy::reader},
    {"prefvec.fmt", 4, "K0", "the bequest shifter", Domain::finite, {}, CheckedBy::reader},
    // (b + K0)^(1 - nu) for bequests b from 0: undefined below 0.
    {"prefvec.fmt", 4, "K0", "the bequest shifter", Domain::nonNegative},
    {"asstvec.fmt", 0, "eMin", "the consumption floor", Domain::finite, {}, CheckedBy::reader},
    // The lowest point of the cash-on-hand and consumption grids, whose
    // points are squares of a line from its square root.
    {"asstvec.fmt", 0, "eMin", "the consumption floor", Domain::nonNegative},
    {"asstvec.fmt", 1, "tauBeq", "the estate tax rate", Domain::finite, {}, CheckedBy::reader},
    {"asstvec.fmt", 2, "exBeq", "the estate tax exemption", Domain::finite, {}, CheckedBy::reader},
    {"asstvec.fmt", 3, "mu_r", "the mean net rate of return", Domain::finite, {}, CheckedBy::reader},
    {"asstvec.fmt", 4, "sigma_r", "the standard deviation of the return on savings", Domain::finite, {},
     CheckedBy::reader},
    {"asstvec.fmt", 4, "sigma_r", "the standard deviation of the return on savings", Domain::shockDeviation,
     {Test::equals, "switchRor", 1}, CheckedBy::shocks},
    {"agevec.fmt", 0, "ageMin", "the age of model period 0", Domain::whole, {}, CheckedBy::reader},
    {"agevec.fmt", 1, "ageMax", "not read", Domain::unread, {}, CheckedBy::reader},
    {"agevec.fmt", 2, "numPeriods", "the number of model periods", Domain::wholeNonNegative, {}, CheckedBy::reader},
    {"swchvec.fmt", 0, "switchMor", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 1, "switchBeta", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 2, "switchY", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 3, "switchPrefShifter", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 4, "switchTax", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 5, "switchZeta", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 6, "switchXi", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 7, "switchRor", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 8, "switchBeq", "a switch", Domain::whole, {}, CheckedBy::reader},
    {"swchvec.fmt", 9, "unusedSwitch9", "a switch without effect", Domain::whole, {}, CheckedBy::reader},
    {"simvec.fmt", 0, "numSim", "the number of simulated individuals", Domain::wholeNonNegative, {},
     CheckedBy::reader},
    {"simvec.fmt", 1, "numSimPeriods", "the simulated periods", Domain::wholeNonNegative, {}, CheckedBy::reader},
    {"medexvec.fmt", 0, "rhoHC", "the autocorrelation of the persistent medical shock", Domain::finite, {},
     CheckedBy::reader},
    {"medexvec.fmt", 0, "rhoHC", "the autocorrelation of the persistent medical shock",
     Domain::shockAutocorrelation, {Test::equals, "switchZeta", 1}, CheckedBy::shocks},
    {"medexvec.fmt", 1, "unusedMedex1", "not read", Domain::unread, {}, CheckedBy::reader},
    // The standard deviations are their square roots.
    {"medexvec.fmt", 2, "sigma_epsilon_sq", "the variance of the persistent medical shock's innovation",
     Domain::nonNegative},
    {"medexvec.fmt", 3, "sigma_xi_sq", "the variance of the transitory medical shock", Domain::nonNegative},
    {"medexvec.fmt", 4, "unusedMedex4", "not read", Domain::unread, {}, CheckedBy::reader},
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

}  // namespace

const std::vector<ParameterDomain>& parameterDomains() { return kDomains; }

void checkParameterDomains(const ModelInputs& inputs, const std::string& dir) {
    kestrune::checkRunDomains(kDomains, vectorsOf(inputs), dir);
}

void checkAllParameterDomains(const ModelInputs& inputs) { kestrune::checkAllDomains(kDomains, vectorsOf(inputs)); }

void checkParameterValue(const ModelInputs& inputs, std::string_view name, double value) {
    const ParameterDomain* row = kestrune::findParameterDomain(kDomains, name);
    if (!row) throw kestrune::InputError("kestrune20 has no parameter '" + std::string(name) + "'");
    ModelInputs changed = inputs;
    kestrune::setElement(*vectorFinder(changed)(row->file), row->element, value);
    checkAllParameterDomains(changed);
}

}  // namespace kestrune20
