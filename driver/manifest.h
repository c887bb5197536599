// manifest.json: the record a run leaves beside its results, enough to trace
// them to the build, the options and the exact input files that made them,
// and to run them again: program, version, solver, every option, thread and
// rank counts, the SHA-256 of every input file, start and end times (UTC,
// ISO 8601) and the exit status.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/json_writer.h"
#include "driver/run_frame.h"
#include "driver/run_output.h"

namespace kestrune {

inline constexpr const char* kManifestFile = "manifest.json";

struct FileDigest {
    std::string file;    // the name in its directory ("prefvec.fmt")
    std::string sha256;  // lowercase hexadecimal
};

using OptionValue = std::variant<std::string, long long, double, bool>;

struct Manifest {
    std::string program;                                     // "kestrune45", "kestrune-batch", ...
    std::string version;                                     // version() of the build
    std::string solver;                                      // "exact", "continuous"; empty: none
    std::vector<std::pair<std::string, OptionValue>> options;  // every option, with the value in effect
    std::vector<std::string> arguments;                      // the command line as given, after the program
    int threads = 0;                                         // OpenMP threads of the run (of each rank)
    int ranks = 1;                                           // MPI ranks
    std::string inputDir;                                    // absolute path of the input files; empty: in memory
    std::vector<FileDigest> inputs;
    std::string started, finished;  // utcTimestamp()
    int exitStatus = 0;
    std::string message;  // a failure's one-line message; empty: none
    // Further members of the outermost object, written last (a batch's runs).
    std::function<void(JsonWriter&)> extra;
};

// The path made absolute and normal (as it stands when the file system
// cannot say).
std::string absolutePath(const std::string& p);

// Now in UTC, ISO 8601 with milliseconds: "2026-12-21T23:40:12.345Z".
std::string utcTimestamp();

// The digests of the files `names` of `dir` that exist, in the order given;
// FileError for a file that exists and cannot be read.
std::vector<FileDigest> digestFiles(const std::string& dir, const std::vector<std::string>& names);

// The manifest as JSON text, its members in the order of the struct.
std::string manifestJson(const Manifest& m);

// The options of a program's run as its manifest names them (iofiles and
// output as absolute paths, threads as asked, rule_text, sync, progress,
// solver, manifest).
std::vector<std::pair<std::string, OptionValue>> runOptionValues(const RunOptions& options);

// A program's manifest as far as it is known before its run: started now,
// its options and arguments (argv[1] ..), the digests of `inputFiles` in the
// input directory, version and solver.
Manifest startRunManifest(const char* program, const RunOptions& options, int argc, char** argv,
                          const std::vector<std::string>& inputFiles, int ranks);

// The run's record of `manifest` for its settings: manifest.json in the text
// directory, finished when the run's files are complete, with exit status 0
// (a run that fails commits nothing) and, unless the manifest gives it, the
// run's thread count (OpenMP's within the run).
ExtraText manifestRecord(Manifest manifest);

// Writes the manifest to `path` (joinPath(dir, kManifestFile) beside a
// tool's results) on its own: under a temporary name in its directory, put
// in place once complete (tools that finish after their runs: the batch, the
// estimator). FileError naming the file when it cannot be written.
void writeManifest(const std::string& path, const Manifest& m, bool sync = true);

}  // namespace kestrune
