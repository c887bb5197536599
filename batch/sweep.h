// A sweep: the runs of a [sweep] table over the full grid of its parameters'
// values, each point a lean run in process in its own subdirectory of the
// sweep's output (run001, run002, ... in grid order, the first parameter
// changing slowest), then the sweep's results beside them: moments.csv (a row
// per point, age group and tercile, by the one moment code), points.csv,
// moments.svg and manifest.json.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch/runs_file.h"
#include "batch/schedule.h"
#include "driver/manifest.h"
#include "formats/named_inputs.h"
#include "formats/output_stage.h"

namespace kestrune {

struct SweepPoint {
    int number = 0;              // from 1, in grid order
    std::string name;            // "run001": its subdirectory of the sweep's output
    std::vector<double> values;  // one per swept parameter, in the table's order
};

// Every point of the grid, the first parameter changing slowest.
std::vector<SweepPoint> sweepPoints(const SweepSpec& sweep);

// The base inputs the points start from: the named-input TOML file or the
// input directory of `inputs`. Throws InputError or FileError naming the
// file, and InputError when they are another program's.
inputs::InputSet sweepBaseInputs(const SweepSpec& sweep);

// Creates the sweep's output directory and checks before any run that the
// sweep's results can be written there, that no point's directory is a link
// and that the base inputs are not among what the sweep replaces (its
// tables, its points' directories). Throws FileError or InputError naming
// the directory or the file.
void prepareSweepOutput(const SweepSpec& sweep);

// Holds the sweep's output for the whole sweep (another sweep into it is
// refused at once, formats/output_stage.h) and removes an earlier sweep's
// tables. Called by the one process that writes the tables, before the
// first point.
std::unique_ptr<DirectoryClaim> claimSweepOutput(const SweepSpec& sweep);

// The run of a point: inputs in <output>/<name>/iofiles (where its panels go
// too), text results in <output>/<name>/output, --rule-text=no unless the
// sweep asks for the rule text, then the sweep's options.
BatchRun pointRun(const SweepSpec& sweep, const SweepPoint& point);

// The point's inputs: the base with the swept parameters set, written into
// the run's iofiles directory in one commit that removes the point's earlier
// panels, text results and manifest. Throws InputError when a parameter
// vector is too short to hold the parameter, FileError when a point's
// directory is a link.
void writePointInputs(const SweepSpec& sweep, const inputs::InputSet& base, const SweepPoint& point);

// The point's run: its inputs written, then the program's run in process
// (runProgram); never throws.
RunOutcome runPoint(const SweepSpec& sweep, const inputs::InputSet& base, const SweepPoint& point, int threads,
                    const std::function<void(JsonWriter&)>& recordExtra);

// What the sweep's own manifest records beyond the points.
struct SweepRecord {
    std::string runsFile;
    std::vector<std::string> arguments;
    int threads = 0, ranks = 1;
    std::string started;
};

// moments.csv, points.csv, moments.svg and manifest.json in the sweep's
// output, put in place together, from the points' finished runs (outcomes[k]
// is point k's). Points that failed keep a row with their status and
// message. An earlier sweep's point directories that this one does not write
// (recognised by their names, "run" and digits, holding only iofiles and
// output, and the point's manifest when its run left one) are cleared in the
// same commit: the files a point owns there go, and each directory emptied
// so goes after it; a file of anyone else's stays, with its directory.
// Returns how many points failed.
int writeSweepResults(const SweepSpec& sweep, const inputs::InputSet& base, const std::vector<SweepPoint>& points,
                      const std::vector<ScheduledRun>& outcomes, const SweepRecord& record);

}  // namespace kestrune
