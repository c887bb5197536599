// Shared helpers of the kestrune20 tests: a model built in memory from the
// demo input set (optionally changed), and a bitwise comparison.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/matrix_file.h"
#include "common/tax_bequest.h"
#include "kestrune20/demo_data.h"
#include "kestrune20/grids.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/shocks.h"

namespace kestrune20::testing {

using Files = std::map<std::string, kestrune::Matrix>;

inline Files demoFiles(int people = 20, int periods = 4) {
    DemoOptions o;
    o.people = people;
    o.periods = periods;
    Files files;
    for (auto& [name, m] : makeDemoInputs(o)) files[name] = std::move(m);
    return files;
}

inline ModelInputs modelInputs(const Files& f) {
    ModelInputs in;
    in.prefvec = f.at("prefvec.fmt");
    in.asstvec = f.at("asstvec.fmt");
    in.agevec = f.at("agevec.fmt");
    in.swchvec = f.at("swchvec.fmt");
    in.simvec = f.at("simvec.fmt");
    in.medexvec = f.at("medexvec.fmt");
    in.mnlnmxs = f.at("mnlnmxs.fmt");
    in.stdlnmxs = f.at("stdlnmxs.fmt");
    in.mxpicoef = f.at("mxpicoef.fmt");
    in.mortprfs = f.at("mortprfs.fmt");
    in.mort_pi = f.at("mort_pi.fmt");
    in.hsprobs = f.at("hsprobs.fmt");
    in.heal_pi = f.at("heal_pi.fmt");
    in.yprof = f.at("yprof.fmt");
    in.y_pi = f.at("y_pi.fmt");
    return in;
}

inline SimulationInputs simulationInputs(const Files& f) {
    SimulationInputs s;
    s.pisim96 = f.at("pisim96.fmt");
    s.agesim96 = f.at("agesim96.fmt");
    s.cohsim96 = f.at("cohsim96.fmt");
    s.healsimh = f.at("healsimh.fmt");
    s.healsimw = f.at("healsimw.fmt");
    s.mstatsim = f.at("mstatsim.fmt");
    s.ztacdfsim96 = f.at("ztacdfsim96.fmt");
    s.xicdfsim = f.at("xicdfsim.fmt");
    s.epscdfsim = f.at("epscdfsim.fmt");
    s.rorshk = f.at("rorshk.fmt");
    return s;
}

// Every phase before the solver, as the run performs them (no files written).
inline std::unique_ptr<Model> prepareModel(const Files& f) {
    auto model = std::make_unique<Model>();
    const ModelInputs in = modelInputs(f);
    unpackParameters(*model, in);
    makeGrids(*model);
    buildProfiles(*model, in);
    makeShocks(*model);
    buildUtilityTable(*model);
    buildBequestTable(*model);
    kestrune::taxBracketBases(model->tax.thresholds, model->tax.rates, model->tax.bases);
    return model;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Switch k of swchvec.fmt.
inline void setSwitch(Files& f, int k, double v) { f.at("swchvec.fmt").data[k] = v; }

}  // namespace kestrune20::testing
