// kestrune-estimate FILE.toml: the checks, the estimation, and its results
// in the output directory (the log written as it goes, the other files
// committed together at the end).
#pragma once

#include <string>

#include "driver/manifest.h"
#include "estimate/estimation_config.h"
#include "estimate/estimation.h"
#include "estimate/model_runner.h"

namespace kestrune::estimate {

// The exit status of an estimation that finished with a diagnostic under
// --strict (its results written all the same).
constexpr int kStrictExitStatus = 3;

struct CommandOptions {
    bool resume = false;
    int threads = -1;        // -1: the TOML's
    bool progress = true;    // on standard error
    bool progressInPlace = false;
    bool sync = true;        // fsync of the results at the commit
    bool strict = false;     // a diagnostic makes the manifest's exit status kStrictExitStatus
    BatchRunner batch;       // the Jacobian's runs; empty: on threads of this process
    StartRunner starts;      // given: the starts go on at once, their runs through it
    // Given: written as manifest.json with the results, finished then with
    // exit status 0 (an estimation that fails commits nothing).
    const Manifest* manifest = nullptr;
};

// Runs the estimation of `config` on `runner` and writes its results.
// Throws InputError or FileError (the caller's exit status 2) for anything
// refused, before any run where the refusal does not need one.
EstimationResult estimateCommand(const EstimationConfig& config, const ModelRunner& runner,
                                 const CommandOptions& options);

}  // namespace kestrune::estimate
