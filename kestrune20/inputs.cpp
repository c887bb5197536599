#include "kestrune20/inputs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "driver/input_reader.h"
#include "numerics/interp.h"
#include "driver/run_frame.h"
#include "formats/whole_number.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune20/parameters.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

using kestrune::FileError;
using kestrune::Matrix;

using kestrune::shortNumber;

using kestrune::InputReader;

void takeModelInputs(const InputReader& r, ModelInputs& in) {
    r.take(in.prefvec, "prefvec.fmt", 5, "delta, beta, nu, bequest weight, K0");
    r.take(in.asstvec, "asstvec.fmt", 5, "eMin, tauBeq, exBeq, mu_r, sigma_r");
    r.take(in.agevec, "agevec.fmt", 3, "ageMin, -, number of model periods");
    r.take(in.swchvec, "swchvec.fmt", 10, "the ten switches");
    r.take(in.simvec, "simvec.fmt", 2, "numSim, numSimPeriods");
    r.take(in.medexvec, "medexvec.fmt", 5, "rhoHC, -, variance of the persistent shock's innovation, "
                                            "variance of the transitory shock, -");

    // Every element the model reads must be a finite number.
    r.finite(in.prefvec, "prefvec.fmt", 0, 5);
    r.finite(in.asstvec, "asstvec.fmt", 0, 5);
    for (int k : {0, 2}) r.finite(in.agevec, "agevec.fmt", k);
    r.finite(in.swchvec, "swchvec.fmt", 0, 10);
    r.finite(in.simvec, "simvec.fmt", 0, 2);
    for (int k : {0, 2, 3}) r.finite(in.medexvec, "medexvec.fmt", k);

    // Whole numbers: every one of them must convert before anything uses it.
    for (int k = 0; k < 10; ++k) r.whole(in.swchvec, "swchvec.fmt", k, "a switch");
    r.whole(in.agevec, "agevec.fmt", 0, "ageMin");
    const int periods = r.whole(in.agevec, "agevec.fmt", 2, "number of model periods");
    if (periods < 0)
        throw FileError(r.path("agevec.fmt"),
                        "element 2 gives " + std::to_string(periods) + " model periods; it must not be negative");
    const int numSim = r.whole(in.simvec, "simvec.fmt", 0, "numSim");
    const int numSimPeriods = r.whole(in.simvec, "simvec.fmt", 1, "numSimPeriods");
    if (numSim < 0) throw FileError(r.path("simvec.fmt"), "numSim is " + std::to_string(numSim) + "; it must be 0 or more");
    if (numSimPeriods < 0)
        throw FileError(r.path("simvec.fmt"),
                        "numSimPeriods is " + std::to_string(numSimPeriods) + "; it must be 0 or more");
    const long long panelSize = (static_cast<long long>(numSimPeriods) + 1) * numSim;
    if (panelSize > INT32_MAX)
        throw FileError(r.path("simvec.fmt"), "a simulation panel of (numSimPeriods + 1) * numSim = " +
                                                  std::to_string(panelSize) + " values is too large for a matrix file");
    checkParameterDomains(in, r.dir);

    r.take(in.mnlnmxs, "mnlnmxs.fmt", 132, "mean of log medical costs by period, sex and health");
    r.take(in.stdlnmxs, "stdlnmxs.fmt", 132, "standard deviation of log medical costs by period, sex and health");
    r.take(in.mxpicoef, "mxpicoef.fmt", 4LL * periods + 132,
                         "permanent-income terms of the mean, then of the variance, of log medical costs");
    r.take(in.mortprfs, "mortprfs.fmt", 132, "survival logit by period, sex and health");
    r.take(in.mort_pi, "mort_pi.fmt", 132, "permanent-income terms of the survival logit");
    r.take(in.hsprobs, "hsprobs.fmt", 132, "health logits by period and sex, given health 0 and 1");
    r.take(in.heal_pi, "heal_pi.fmt", 132, "permanent-income terms of the health logits");
    r.take(in.yprof, "yprof.fmt", 66, "log income by period and sex");
    r.take(in.y_pi, "y_pi.fmt", 132, "permanent-income terms of log income");
    r.finite(in.mnlnmxs, "mnlnmxs.fmt", 0, 132);
    r.finite(in.stdlnmxs, "stdlnmxs.fmt", 0, 132);
    r.finite(in.mxpicoef, "mxpicoef.fmt", 0, 132);
    r.finite(in.mxpicoef, "mxpicoef.fmt", 4LL * periods, 132);
    r.finite(in.mortprfs, "mortprfs.fmt", 0, 132);
    r.finite(in.mort_pi, "mort_pi.fmt", 0, 132);
    r.finite(in.hsprobs, "hsprobs.fmt", 0, 132);
    r.finite(in.heal_pi, "heal_pi.fmt", 0, 132);
    r.finite(in.yprof, "yprof.fmt", 0, 66);
    r.finite(in.y_pi, "y_pi.fmt", 0, 132);
}

void takeSimulationInputs(const InputReader& r, int numSim, int numSimPeriods, SimulationInputs& sim) {
    const long long people = numSim;
    const long long panel = (static_cast<long long>(numSimPeriods) + 1) * numSim;
    r.take(sim.pisim96, "pisim96.fmt", people, "permanent-income rank of each individual");
    r.take(sim.agesim96, "agesim96.fmt", people, "age of each individual in period 0");
    r.take(sim.cohsim96, "cohsim96.fmt", people, "cash on hand of each individual in period 0");
    r.take(sim.healsimh, "healsimh.fmt", panel, "health panel of numSimPeriods + 1 periods by numSim");
    r.take(sim.healsimw, "healsimw.fmt", panel, "health panel of numSimPeriods + 1 periods by numSim");
    r.take(sim.mstatsim, "mstatsim.fmt", panel, "marital-status panel of numSimPeriods + 1 periods by numSim");
    r.take(sim.ztacdfsim96, "ztacdfsim96.fmt", people, "uniform draw for the period-0 persistent shock");
    r.take(sim.xicdfsim, "xicdfsim.fmt", panel, "uniform-draw panel for the transitory shock");
    r.take(sim.epscdfsim, "epscdfsim.fmt", panel, "uniform-draw panel for the persistent shock");
    r.take(sim.rorshk, "rorshk.fmt", static_cast<long long>(numSimPeriods) + 1,
                        "return shock of each of the numSimPeriods + 1 periods");
}

void takeInputs(const InputReader& r, Inputs& in) {
    takeModelInputs(r, in.model);
    // simvec.fmt's whole numbers are checked by now.
    takeSimulationInputs(r, *kestrune::wholeNumber(in.model.simvec.data[0]), *kestrune::wholeNumber(in.model.simvec.data[1]), in.sample);
}

}  // namespace

ModelInputs readModelInputs(const std::string& iofilesPath) {
    ModelInputs in;
    takeModelInputs(InputReader{iofilesPath}, in);
    return in;
}

SimulationInputs readSimulationInputs(const std::string& iofilesPath, const Parameters& par) {
    SimulationInputs sim;
    takeSimulationInputs(InputReader{iofilesPath}, par.numSim, par.numSimPeriods, sim);
    return sim;
}

Inputs loadInputs(const std::string& iofilesDir) { return kestrune::loadInputFiles(iofilesDir, takeInputs); }

void checkInputs(const Inputs& inputs) { kestrune::checkInputFiles(inputs, takeInputs); }

const InputFile kInputFiles[kInputFileCount] = {
    {"prefvec.fmt", [](Inputs& in) -> Matrix& { return in.model.prefvec; }},
    {"asstvec.fmt", [](Inputs& in) -> Matrix& { return in.model.asstvec; }},
    {"agevec.fmt", [](Inputs& in) -> Matrix& { return in.model.agevec; }},
    {"swchvec.fmt", [](Inputs& in) -> Matrix& { return in.model.swchvec; }},
    {"simvec.fmt", [](Inputs& in) -> Matrix& { return in.model.simvec; }},
    {"medexvec.fmt", [](Inputs& in) -> Matrix& { return in.model.medexvec; }},
    {"mnlnmxs.fmt", [](Inputs& in) -> Matrix& { return in.model.mnlnmxs; }},
    {"stdlnmxs.fmt", [](Inputs& in) -> Matrix& { return in.model.stdlnmxs; }},
    {"mxpicoef.fmt", [](Inputs& in) -> Matrix& { return in.model.mxpicoef; }},
    {"mortprfs.fmt", [](Inputs& in) -> Matrix& { return in.model.mortprfs; }},
    {"mort_pi.fmt", [](Inputs& in) -> Matrix& { return in.model.mort_pi; }},
    {"hsprobs.fmt", [](Inputs& in) -> Matrix& { return in.model.hsprobs; }},
    {"heal_pi.fmt", [](Inputs& in) -> Matrix& { return in.model.heal_pi; }},
    {"yprof.fmt", [](Inputs& in) -> Matrix& { return in.model.yprof; }},
    {"y_pi.fmt", [](Inputs& in) -> Matrix& { return in.model.y_pi; }},
    {"pisim96.fmt", [](Inputs& in) -> Matrix& { return in.sample.pisim96; }},
    {"agesim96.fmt", [](Inputs& in) -> Matrix& { return in.sample.agesim96; }},
    {"cohsim96.fmt", [](Inputs& in) -> Matrix& { return in.sample.cohsim96; }},
    {"healsimh.fmt", [](Inputs& in) -> Matrix& { return in.sample.healsimh; }},
    {"healsimw.fmt", [](Inputs& in) -> Matrix& { return in.sample.healsimw; }},
    {"mstatsim.fmt", [](Inputs& in) -> Matrix& { return in.sample.mstatsim; }},
    {"ztacdfsim96.fmt", [](Inputs& in) -> Matrix& { return in.sample.ztacdfsim96; }},
    {"xicdfsim.fmt", [](Inputs& in) -> Matrix& { return in.sample.xicdfsim; }},
    {"epscdfsim.fmt", [](Inputs& in) -> Matrix& { return in.sample.epscdfsim; }},
    {"rorshk.fmt", [](Inputs& in) -> Matrix& { return in.sample.rorshk; }},
};

void checkSimulatedIndividuals(const SimulationInputs& sim, const Parameters& par, const std::string& iofilesPath) {
    const InputReader r{iofilesPath};
    const int n = par.numSim;
    const int last = par.numSimPeriods;
    std::vector<double> status(sim.mstatsim.data.begin(),
                               sim.mstatsim.data.begin() + (static_cast<std::size_t>(last) + 1) * n);
    std::vector<double*> rows = kestrune::rowPointers(status.data(), last + 1, n);
    settleStatuses(rows.data(), sim.agesim96.data.data(), par, 0, n);

    const double* health[2] = {sim.healsimh.data.data(), sim.healsimw.data.data()};
    const char* healthFile[2] = {"healsimh.fmt", "healsimw.fmt"};
    for (int i = 0; i < n; ++i) {
        const double first = rows[0][i];
        if (first == 0 || first == 3) continue;  // not simulated
        const std::string who = "individual " + std::to_string(i) + " (column, from 0)";
        if (first != 1 && first != 2)
            throw FileError(r.path("mstatsim.fmt"),
                            who + " has status " + shortNumber(first) + " in period 0; it must be 0, 1, 2 or 3");
        // What the simulation reads of this person must be a number (NaN
        // marks a missing value, allowed only where nothing reads it).
        const std::string person = "simulated individual " + std::to_string(i);
        for (const auto& [m, name] : {std::pair{&sim.pisim96, "pisim96.fmt"}, {&sim.agesim96, "agesim96.fmt"},
                                      {&sim.cohsim96, "cohsim96.fmt"}, {&sim.ztacdfsim96, "ztacdfsim96.fmt"}})
            r.finiteFor(*m, name, i, person);
        const double offset = std::floor(sim.agesim96.data[i] + 0.0001) - par.ageMin;
        for (int t = 0; t <= last; ++t) {
            const double s = rows[t][i];
            if (s == 0) break;  // dead from here on
            const double tm = offset + t;
            if (!(tm >= 0 && tm <= kPeriods - 1))
                throw FileError(r.path("agesim96.fmt"),
                                who + " is alive in period " + std::to_string(t) + " at age " +
                                    shortNumber(sim.agesim96.data[i] + t) + ", model period " + shortNumber(tm) +
                                    ", outside the model's periods 0 to 32 (statuses in mstatsim.fmt)");
            if (s == 1 || s == 2) {
                const int g = s == 1 ? 0 : 1;
                const double v = health[g][static_cast<std::size_t>(t) * n + i];
                const auto h = kestrune::wholeNumber(v);
                if (!h || (*h != 0 && *h != 1))
                    throw FileError(r.path(healthFile[g]), who + ", period " + std::to_string(t) + ": health " +
                                                               shortNumber(v) + " is neither 0 nor 1");
            }
            const long long k = static_cast<long long>(t) * n + i;
            const std::string when = person + ", period " + std::to_string(t);
            r.finiteFor(sim.xicdfsim, "xicdfsim.fmt", k, when);
            if (t > 0) {
                r.finiteFor(sim.epscdfsim, "epscdfsim.fmt", k, when);
                // With a random return, period t's return shock is read while anyone is alive.
                if (par.switchRor != 0) {
                    const std::string alive = "period " + std::to_string(t) + ", in which " + person + " is alive";
                    r.finiteFor(sim.rorshk, "rorshk.fmt", t, alive);
                }
            }
        }
    }
}

}  // namespace kestrune20
