// The list of runs of a batch, read from a TOML file of [[run]] tables:
//   [[run]]
//   program = "kestrune45"          # or "kestrune20"
//   iofiles = "beta090/iofiles"     # relative to the file's directory
//   output = "beta090/output"
//   options = ["--rule-text=no"]    # optional, as on the program's command line
#pragma once

#include <string>
#include <vector>

namespace kestrune {

struct RunSpec {
    std::string program;               // "kestrune45" or "kestrune20"
    std::string iofiles, output;       // as written in the file
    std::string iofilesPath, outputPath;  // resolved against the file's directory
    std::vector<std::string> options;  // further command-line options of the program
};

// Reads and checks the file. Throws InputError naming the file, the run
// (from 1) and the line for a syntax error, an unknown key, a missing or
// mistyped entry, an unknown program, an option that the table's keys give
// (--iofiles, --output) or that ends a program before it runs (--help,
// --version), and two runs that would write into the same directory (the
// simulated panels go into iofiles, the text results into output). A file
// without any run is an error too.
std::vector<RunSpec> readRunsFile(const std::string& path);

}  // namespace kestrune
