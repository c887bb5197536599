// The list of runs of a batch, read from a TOML file of [[run]] tables:
//   [[run]]
//   program = "kestrune45"          # or "kestrune20"
//   iofiles = "beta090/iofiles"     # relative to the file's directory
//   output = "beta090/output"
//   options = ["--rule-text=no"]    # optional, as on the program's command line
// and, instead of them or beside them, one [sweep] table (batch/sweep.h):
//   [sweep]
//   program = "kestrune45"
//   inputs = "kestrune45.toml"      # a named-input TOML file or an input directory
//   output = "sweep-beta"           # a subdirectory per point, and the sweep's results
//   rule_text = false               # optional (lean runs by default)
//   options = ["--solver", "continuous"]  # optional
//   [[sweep.parameter]]
//   name = "beta"
//   values = [0.95, 0.96, 0.97]     # or: from = 0.95, to = 0.97, steps = 2
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {

// One run of a batch: a program, its directories and its further options.
struct BatchRun {
    std::string program;               // "kestrune45" or "kestrune20"
    std::string iofiles, output;       // as written in the file
    std::string iofilesPath, outputPath;  // resolved against the file's directory
    std::vector<std::string> options;  // further command-line options of the program
};

// The solver a program's options choose: the last --solver's value
// ("--solver X" or "--solver=X"), "exact" (the programs' default) without one.
std::string solverOfOptions(const std::vector<std::string>& options);

// One parameter of a sweep and its values, in order.
struct SweptParameter {
    std::string name;
    std::vector<double> values;
};

// The most points a sweep's grid may hold (each one a run).
constexpr std::size_t kMaxSweepPoints = 1000000;

struct SweepSpec {
    std::string program;
    std::string inputs, output;          // as written in the file
    std::string inputsPath, outputPath;  // resolved against the file's directory
    bool ruleText = false;
    std::vector<std::string> options;
    std::vector<SweptParameter> parameters;  // two or more: their full grid
};

struct BatchFile {
    std::vector<BatchRun> runs;
    std::optional<SweepSpec> sweep;
};

// Reads and checks the file: its runs as readRunsFile, and its sweep.
// Throws InputError naming the file for what readRunsFile refuses and for a
// sweep's mistakes: an unknown or missing key, a mistyped value, a program
// other than the two, a parameter the program's inputs do not name (with
// the names close to it), a parameter given twice, values that are empty or
// not finite, `values` beside `from`/`to`/`steps`, steps below 1, and an
// output directory that is a run's directory or holds one. A file needs at
// least one run or a sweep.
BatchFile readBatchFile(const std::string& path);

// Reads and checks the file. Throws InputError naming the file, the run
// (from 1) and the line for a syntax error, an unknown key, a missing or
// mistyped entry, an unknown program, an option that the table's keys give
// (--iofiles, --output) or that ends a program before it runs (--help,
// --version), and two runs that would write into the same directory (the
// simulated panels go into iofiles, the text results into output). A file
// without any run is an error too, unless it holds a sweep.
std::vector<BatchRun> readRunsFile(const std::string& path);

}  // namespace kestrune
