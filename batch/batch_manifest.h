// The batch's own manifest: the runs file (and its SHA-256), the batch's
// options, ranks and threads, its times and exit status, and each run's
// outcome with the place of the manifest it left beside its results.
#pragma once

#include <string>
#include <vector>

#include "batch/runs_file.h"
#include "batch/status.h"
#include "driver/manifest.h"

namespace kestrune {

// "<runs file without .toml>.manifest.json" beside the runs file.
std::string batchManifestPath(const std::string& runsFile);

// Checks before any run that the batch's manifest can be written beside the
// runs file (FileError naming the directory or the file).
void checkBatchManifest(const std::string& runsFile);

struct BatchRecord {
    std::string runsFile, statusFile;
    int threads = 0;  // --threads
    int ranks = 1;
    std::vector<std::string> arguments;
    std::string started;
};

// The manifest of a finished batch: `runs` the specs in the file's order,
// `rows` their statuses, `status` the batch's exit status.
Manifest batchManifest(const BatchRecord& batch, const std::vector<RunSpec>& runs,
                       const std::vector<RunStatus>& rows, int status);

}  // namespace kestrune
