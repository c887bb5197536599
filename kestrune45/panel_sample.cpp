/*
 * Overwrites the sample of an existing Inputs with a survey panel's, turning per-person fields
 * into initial conditions and per-period fields into histories.
 */
#include "kestrune45/panel_sample.h"

namespace kestrune45 {

void placePanelSample(Inputs& in, const kestrune::PanelSample& s) {
    in.dir.clear();  // its files are no longer those read
    // simvec must already hold two values or more; the sizes are replaced together with the
    // matrices so that both agree.
    in.model.simvec.data[0] = s.numSim;
    in.model.simvec.data[1] = s.numSimPeriods;
    SampleInputs& out = in.sample;
    out.pisim96 = kestrune::peopleMatrix(s, s.permanentIncome);
    out.agesim96 = kestrune::peopleMatrix(s, s.age);
    out.asim96 = kestrune::peopleMatrix(s, s.wealth);
    out.ztacdfsim96 = kestrune::peopleMatrix(s, s.firstShockDraw);
    out.healsimh = kestrune::periodsMatrix(s, s.health);
    out.healsimw = kestrune::periodsMatrix(s, s.health);
    out.marstatsimptr = kestrune::periodsMatrix(s, s.status);
    out.xicdfsim = kestrune::periodsMatrix(s, s.transitoryDraws);
    out.epscdfsim = kestrune::periodsMatrix(s, s.persistentDraws);
}

}  // namespace kestrune45
