// What a caller tells one run of either program: its threads and solver,
// where its files go and which are written, where its messages and progress
// go, the record it adds to its files, and its cancel flag. The command line
// (RunOptions, driver/run_frame.h), Python, the batch and the estimator all
// fill this one type.
#pragma once

#include <string>

#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"

namespace kestrune {

struct RunSettings {
    int threads = 0;                        // OpenMP threads for this run; 0: the process's default
    SolverKind solver = SolverKind::exact;  // the decision rules' solver (--solver)
    std::string outputDir;                  // text results and logs; empty: no text file at all
    std::string panelDir;                   // the simulated panels (.fmt); empty: none written
    bool sync = true;         // flush every output to disk before and after the commit (off: --no-sync)
    bool ruleText = true;     // the decision-rule text files (with the other text files)
    bool keepTables = false;  // return the model (grids, profiles, value and rule tables) in the results
    ProgressFn progress;      // empty: no progress events
    MessageFn messages;       // the standard-output messages; empty: standard output
    WarningFn warnings;       // warning lines; empty: standard error
    ExtraText record;         // the caller's record of the run (manifest.json), written with the text
    const CancelFlag* cancel = nullptr;  // set: stop at the next checkpoint, commit nothing
    long long startMs = -1;  // processMilliseconds() the elapsed time counts from; < 0: the run's start
};

}  // namespace kestrune
