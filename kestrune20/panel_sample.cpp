/*
 * Overwrites the simulated sample of an existing input set with a survey panel's, leaving the
 * model inputs other than the simulation size as they were.
 */
#include "kestrune20/panel_sample.h"

#include <string>

#include "base/errors.h"

namespace kestrune20 {

void placePanelSample(Inputs& in, const kestrune::PanelSample& s) {
    SimulationInputs& out = in.sample;
    const std::size_t returns = static_cast<std::size_t>(s.numSimPeriods) + 1;
    // Tested before anything is changed, so this refusal leaves the inputs as they were. A panel
    // of 10 periods needs 11 shocks.
    if (out.rorshk.data.size() < returns)
        throw kestrune::InputError("the input set holds " + std::to_string(out.rorshk.data.size()) +
                                   " return shocks; the panel's sample of " + std::to_string(s.numSimPeriods) +
                                   " periods needs " + std::to_string(returns) + " (one a period and period 0)");
    // The check above means this can only shorten the array, so no zero shocks are ever padded in.
    out.rorshk.data.resize(returns);
    out.rorshk.rows = static_cast<int32_t>(returns);
    out.rorshk.cols = 1;
    in.dir.clear();  // its files are no longer those read
    // The size must agree with the matrices placed below, as input checks measure them against it.
    in.model.simvec.data[0] = s.numSim;
    in.model.simvec.data[1] = s.numSimPeriods;
    out.pisim96 = kestrune::peopleMatrix(s, s.permanentIncome);
    out.agesim96 = kestrune::peopleMatrix(s, s.age);
    out.cohsim96 = kestrune::peopleMatrix(s, s.wealth);
    out.ztacdfsim96 = kestrune::peopleMatrix(s, s.firstShockDraw);
    out.healsimh = kestrune::periodsMatrix(s, s.health);
    out.healsimw = kestrune::periodsMatrix(s, s.health);
    out.mstatsim = kestrune::periodsMatrix(s, s.status);
    out.xicdfsim = kestrune::periodsMatrix(s, s.transitoryDraws);
    out.epscdfsim = kestrune::periodsMatrix(s, s.persistentDraws);
}

}  // namespace kestrune20
