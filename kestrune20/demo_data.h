// A complete, realistic input set for kestrune20, made deterministically
// from a seed with a small generator of its own, so the files are the same
// on every machine with the same maths library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/matrix_file.h"

namespace kestrune20 {

struct DemoOptions {
    int people = 3000;    // numSim
    int periods = 10;     // numSimPeriods
    uint64_t seed = 20261221;
};

// The 25 input files (name, matrix): the model inputs, then the simulation inputs.
std::vector<std::pair<std::string, kestrune::Matrix>> makeDemoInputs(const DemoOptions& options);

// Writes every file of makeDemoInputs into dir, all put in place together or
// none (formats/output_stage.h).
void writeDemoInputs(const std::string& dir, const DemoOptions& options);

}  // namespace kestrune20
