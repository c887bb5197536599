// Steps of a run that both programs take alike, around their own phases.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "numerics/ar1.h"
#include "driver/run_context.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"

namespace kestrune {

// What a run holds while it goes, made from its settings (a program's
// RunSettings): the clock reading its elapsed time counts from (the
// settings' startMs, or now), its thread count (restored when the run
// ends), its messages, progress and cancel flag, and its outputs.
struct RunScope {
    template <class Settings>
    explicit RunScope(const Settings& settings)
        : startMs(settings.startMs >= 0 ? settings.startMs : processMilliseconds()),
          threads(settings.threads),
          report(settings.messages, settings.progress, settings.cancel, settings.warnings),
          output(settings.outputDir, settings.panelDir, RunOutput::Staged{settings.sync}) {}

    const long long startMs;
    const ScopedThreads threads;
    RunReporter report;
    const RunOutput output;
};

// The share of a grid a run solves, indices [begin, end) of 0 .. points.
// Throws InputError "<grid> range [begin, end) lies outside the grid's 0 ..
// <points>" ("asset-grid", "cash-on-hand grid").
void requireGridRange(const char* grid, int begin, int end, int points);

// Runs `check`, a program's check of its shock parameters. When it refuses
// one (InputValueError), the program's AR(1) message (`refusedMessage`) goes
// out as a run message and the refusal is thrown as FileError naming the file
// in `dir`.
void checkShockInputs(const std::function<void()>& check, const char* refusedMessage, const std::string& dir,
                      const RunReporter& report);

// The run's text file names with the caller's extra file's name added (when
// it has one).
std::vector<std::string> withExtraText(std::vector<std::string> textNames, const ExtraText& extra);

// A program's whole list of text outputs with the files its callers add
// (manifest.json), so that a run without them removes an earlier run's.
std::vector<std::string> withCallerFiles(std::vector<std::string> textNames);

// Writes the caller's extra file into the text directory, when the run
// writes text and the file has a name.
void writeExtraText(const RunOutput& output, const ExtraText& extra);

// Puts every output of the run in place and reports the commit's times as
// the progress line "<program>: results in place (...)".
void commitResults(const RunOutput& output, RunReporter& report, const char* program);

}  // namespace kestrune
