// kestrune-estimate apply EST_DIR OUT: the inputs at an estimate, so that a
// program's run (or any tool's) starts where the estimation ended.
#pragma once

#include <string>
#include <vector>

#include "driver/manifest.h"
#include "estimate/estimation_record.h"
#include "formats/named_inputs.h"
#include "formats/tool_results.h"

namespace kestrune::estimate {

// The estimation's input set (its TOML or input directory) with each
// estimated parameter at its estimate. Throws InputError naming what is wrong.
inputs::InputSet inputSetAt(const EstimationRecord& record);

// The manifest of what apply writes: the estimation's solver (the one to run
// the inputs with), the estimation's directory and the digests of its
// manifest and estimates.
Manifest applyManifest(const EstimationRecord& record, const std::string& out, const std::string& started,
                       const std::vector<std::string>& arguments);

// Where apply's results go: OUT and its manifest (a ".toml" name), or an
// input directory owning every program's input file names and manifest.json;
// the estimation's files and the inputs it read refused as outputs.
ToolResultsPlan applyResultsPlan(const EstimationRecord& record, const std::string& out);

// Writes the inputs at the estimate of `record` to `out`: an input directory
// with manifest.json beside the files, or, for a name ending in ".toml", the
// named inputs (the coefficient and sample files by absolute path, as the
// estimation read them) with its manifest at OUT's stem + ".manifest.json".
// Everything put in place together; of an input directory, the input files
// and manifest an earlier apply left that this one does not write are
// removed in the same commit.
void applyEstimate(const EstimationRecord& record, const std::string& out, const Manifest& manifest);

}  // namespace kestrune::estimate
