// Shared helpers of the kestrune20 tests: a model built in memory from the
// demo input set (optionally changed), and a bitwise comparison.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "formats/matrix_file.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/demo_data.h"
#include "kestrune20/grids.h"
#include "kestrune20/inputs.h"
#include "kestrune20/model.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/run.h"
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

// The input files of f in the run's input record (names that are no input file are left out).
inline Inputs inputsOf(const Files& f) {
    Inputs in;
    for (const auto& [name, m] : f)
        if (kestrune::Matrix* slot = inputMatrix(in, name)) *slot = m;
    return in;
}

inline ModelInputs modelInputs(const Files& f) { return inputsOf(f).model; }

inline SimulationInputs simulationInputs(const Files& f) { return inputsOf(f).sample; }

// Every phase before the solver, as the run performs them (no files written).
inline std::unique_ptr<Model> prepareModel(const Files& f) {
    auto model = std::make_unique<Model>();
    const ModelInputs in = modelInputs(f);
    unpackParameters(*model, in);
    makeGrids(*model);
    buildProfiles(*model, in);
    buildSolverTables(*model);
    return model;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Switch k of swchvec.fmt.
inline void setSwitch(Files& f, int k, double v) { f.at("swchvec.fmt").data[k] = v; }

}  // namespace kestrune20::testing
