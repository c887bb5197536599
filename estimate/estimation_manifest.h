// The estimation's manifest.json: the estimator's build, the estimated
// program and solver, the options, and the digests of every file the
// estimation reads (its TOML, the data, the weights, the model's inputs).
#pragma once

#include <string>
#include <vector>

#include "driver/manifest.h"
#include "estimate/estimation_config.h"
#include "estimate/evaluation_log.h"

namespace kestrune::estimate {

// The files the estimation reads, absolute, in this order: the TOML file,
// the data, the weights (if given), then the model's inputs: for an input
// directory every regular file in it (by name); for a named-input TOML the
// TOML itself and every existing file one of its string values names
// (relative to the TOML's directory).
std::vector<std::string> estimationInputFiles(const EstimationConfig& config);

// The files the estimation reads, as estimationInputFiles, but of an input
// directory only the program's input files (not the panels or results a run
// left there): what its outputs must not replace and its log's digests.
std::vector<std::string> estimationReadFiles(const EstimationConfig& config);

// The files behind a program's input set: an input directory's regular files
// (all of them, or only the program's input files), or the named-input TOML
// and every existing file one of its strings names.
std::vector<std::string> inputSetFiles(const std::string& program, const std::string& set,
                                       bool everyFileOfADirectory);

// What decides the evaluations of an estimation, recorded in its log: the
// program, the solver, the digest of each model input read (by file name), of the
// data and of the weights, the groups, each parameter's start and bounds,
// the Jacobian's step.
LogConfiguration estimationConfiguration(const EstimationConfig& config);

// The manifest as far as it is known before the estimation: `started`, the
// command line `arguments` (after the program), the options in effect
// (`threads` and `resume`, `quiet` as given), the digests of
// estimationInputFiles with names relative to the TOML's directory.
Manifest estimationManifest(const EstimationConfig& config, const std::string& started,
                            const std::vector<std::string>& arguments, int threads, bool resume, bool quiet,
                            int ranks);

}  // namespace kestrune::estimate
