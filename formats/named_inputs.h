// Input sets written from, and described as, TOML files that name every
// parameter: `kestrune-inputs make` and `kestrune-inputs describe`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/model_description.h"

namespace kestrune {
class OutputStage;
}

namespace kestrune::inputs {

struct InputFile {
    std::string name;  // "prefvec.fmt"
    Matrix matrix;
};

struct InputSet {
    std::string program;
    std::vector<InputFile> files;  // parameter vectors, coefficient files, then the sample
    // Values kept as given that the program reads otherwise ("<toml>:
    // simvec.numSim: is 3000.5; the program reads it as 3000"), in file order.
    std::vector<std::string> warnings;
};

// Every function takes the models whose sets the TOML files may name (their
// descriptions give each vector's elements, what the program accepts of
// each, its files and lengths, and its parameter-domain check): the caller's
// knownModels() (shell/model_registry.h), or one model's description.

// Reads an input set from TOML text. `source` names the text in errors and
// `baseDir` is where relative paths start. Every error is a FileError
// "<source>: <key>: <reason>". With loadSample false the [sample] entries are
// checked for their keys and types but not read, and the set holds the
// parameter vectors and coefficient files only.
InputSet parseInputs(ModelList models, std::string_view text, const std::string& source, const std::string& baseDir,
                     bool loadSample = true);

// The largest TOML file read (a describe --inline file is about 100 KB).
constexpr std::uint64_t kMaxTomlBytes = std::uint64_t{64} << 20;

// The same, from a TOML file (relative paths start at its directory), read
// as every reader reads (formats/regular_file.h): only a regular file of at
// most kMaxTomlBytes.
InputSet readInputs(ModelList models, const std::string& tomlPath);

// The parameter vectors and coefficient files of a TOML text (its [sample]
// entries checked but not read), with the simulation size of simvec replaced
// by numSim and numSimPeriods: the model part of a generated input set.
InputSet modelInputs(ModelList models, std::string_view text, const std::string& source, int numSim, int numSimPeriods);

// The matrix of the named file ("mortprfs.fmt"); throws InputError when the set lacks it.
const Matrix& fileOf(const InputSet& set, const std::string& name);

// make's check of one element of a parameter vector, by its key ("beta",
// "switchMor"): what the program accepts of it (a finite number where the
// model reads it, a whole number an int holds, 0 or more for a size). Throws
// InputError "numSim is -1; it must be 0 or more"; a name of no element is
// left to the caller.
void checkParameterElement(ModelList models, const std::string& program, const std::string& name, double value);

// Every file of the set into the stage, for dir (checked now for what the
// commit needs).
void stageInputs(OutputStage& stage, const InputSet& set, const std::string& dir);

// Writes every file of the set into dir (created if missing), all put in
// place together or none (formats/output_stage.h).
void writeInputs(const InputSet& set, const std::string& dir);

struct DescribeOptions {
    bool inlineCoefficients = false;  // coefficient files as arrays instead of paths
    std::string relativeTo;           // write paths relative to this directory (else absolute)
};

// The TOML text naming every parameter of the input set in dir, with the
// coefficient and sample files by path; make of it gives every file back,
// value for value to the bit.
std::string describeInputs(ModelList models, const std::string& dir, const DescribeOptions& options = {});

// The same TOML text of an input set in memory: each parameter vector's
// elements from the set, each coefficient and sample file by the path
// pathOf gives it (as written), or inline as an array where pathOf gives "".
std::string describeInputSet(ModelList models, const InputSet& set,
                             const std::function<std::string(const InputFileDescription&)>& pathOf);

// A double as a TOML value that reads back to the same bits: a whole number
// as an integer, otherwise the shortest decimal that round-trips, inf, nan,
// or, for a NaN whose bits TOML's nan does not give, the string of its bits
// "0x7ff8000000000001".
std::string tomlNumber(double v);

}  // namespace kestrune::inputs
