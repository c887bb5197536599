// What a program is, as its files show it: the input files it reads (their
// lengths, the kind of every element and the program's own rule for
// accepting it), the panels and text files it writes, and the files that mark
// a directory as its own. Each model folder holds one (description.h); the
// programs' input checks, kestrune-inputs, kestrune-export and the Python
// package all read it, so these facts are written once.
#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <array>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct Matrix;

// How a program takes one element of a parameter vector (what it accepts).
enum class ElementKind {
    unread,            // read by nothing: any value, NaN included
    finite,            // any finite number
    whole,             // a whole number an int holds, read as floor(v + 0.0001); any sign
    wholeNonNegative,  // the same, 0 or more
};

// One element of a parameter vector.
struct ElementDescription {
    const char* key;      // its name in TOML files and in Python ("switchMor")
    const char* meaning;  // what messages call it ("the discount factor", "a switch")
    const char* comment;  // what it does, as the TOML file says it
    ElementKind kind;
    const char* readAs = nullptr;  // a whole number: what the reader's message calls it ("a switch", "ageMin")
    // The whole numbers the model gives a meaning to (usualLow to usualHigh);
    // any other the program accepts is read as it comes. None when high < low.
    int usualLow = 0;
    int usualHigh = -1;
};

// How many values an input file must hold (at least: the program reads the
// first ones and ignores the rest).
enum class InputLength {
    elements,      // one per element of the vector
    fixed,         // `count`
    periods4Plus,  // 4 T + 132, T the model periods of agevec; the first 132 and the 132 from 4 T are read
    people,        // numSim
    panel,         // (numSimPeriods + 1) x numSim
    rows,          // numSimPeriods + 1
};

enum class InputGroup { vector, coefficients, sample };

struct InputFileDescription {
    const char* file;  // "prefvec.fmt"
    InputGroup group;
    const char* comment;
    InputLength length;
    int count = 0;                                 // fixed: the values read
    std::span<const ElementDescription> elements = {};  // a vector's elements, in order
    const char* contents = nullptr;                // what the reader's length message says they are, if it does
};

// The meaning of a panel's values, and so its missing-value marker.
enum class PanelKind { Amount, Shock, Index, Need, Share, Status };

// The rows a program writes of a panel, for the people it simulates; of the
// others it writes every row but the last (a status panel: every row of
// everyone).
enum class PanelRows { all, allButLast, allButFirst };

struct PanelDescription {
    const char* file;    // "_qsim.fmt"
    const char* column;  // "qsim": the file's stem without a leading underscore
    PanelKind kind;
    const char* meaning;
    PanelRows rows;
    double missing;  // the marker of an entry without a value (NaN: none)
    // The sample input the run copies into this panel as it stands (no
    // parameter of the model moves it); null for a panel the solution makes.
    const char* copiedFrom = nullptr;
};

// When a text output is written.
enum class TextWhen { always, ruleText, continuous };

struct TextOutputDescription {
    const char* file;
    TextWhen when;
};

// The parameter vector read from a file ("prefvec.fmt"), or nullptr.
using VectorOf = std::function<const Matrix*(std::string_view file)>;

// A value of a parameter set outside the program's domains: its key
// ("medexvec.sigma_xi_sq") and why ("is -0.35; it must be 0 or more").
struct DomainRefusal {
    std::string key;
    std::string reason;
};

struct ModelDescription {
    const char* program;  // "kestrune45"
    std::span<const InputFileDescription> inputs;  // in reading order
    std::span<const PanelDescription> panels;      // in writing order
    std::span<const TextOutputDescription> textOutputs;
    // The input file and the panel only this program has: what marks a
    // directory as holding its input set or its finished run.
    const char* markerInput;
    const char* markerPanel;
    // The program's check of a whole set of parameter vectors beyond the
    // elements' kinds (its parameter domains, every row): the first refusal.
    std::optional<DomainRefusal> (*domainRefusal)(const VectorOf& vectors);
};

// The place of the element named `key` among `elements` (a parameter
// vector's), found when the program is compiled: a name the description does
// not list stops the build.
consteval std::size_t elementIndex(std::span<const ElementDescription> elements, std::string_view key) {
    for (std::size_t k = 0; k < elements.size(); ++k)
        if (std::string_view(elements[k].key) == key) return k;
    throw std::logic_error("elementIndex: the description lists no such element");
}

// The name `file` as one of `rows` (a description's input files, panels or
// text outputs) lists it, found when the program is compiled: code that
// names a file the description does not list stops the build.
template <class Row, std::size_t N>
consteval const char* describedName(const Row (&rows)[N], std::string_view file) {
    for (const Row& r : rows)
        if (std::string_view(r.file) == file) return r.file;
    throw std::logic_error("describedName: the description lists no such file");
}

using ModelList = std::span<const ModelDescription* const>;

// A program's table of `Row`s (each with its `file`) in the order of
// `described` (its description's input files or panels), each row found by
// its file name. Evaluated at compile time (constinit tables), a described
// file without a row, a row named twice or a row the description does not
// name stops the build.
template <class Row, std::size_t N, class Described>
constexpr std::array<Row, N> pairByFile(const Row (&rows)[N], const Described& described) {
    if (described.size() != N) throw std::logic_error("pairByFile: the description lists another number of files");
    std::array<Row, N> table{};
    for (std::size_t k = 0; k < N; ++k) {
        std::size_t found = N;
        for (std::size_t r = 0; r < N; ++r)
            if (std::string_view(rows[r].file) == std::string_view(described[k].file)) {
                if (found != N) throw std::logic_error("pairByFile: a file is named by two rows");
                found = r;
            }
        if (found == N) throw std::logic_error("pairByFile: a described file has no row");
        table[k] = rows[found];
    }
    return table;
}

// The model whose input set lies in dir, told by the marker input files
// present. Throws FileError naming dir when none or more than one: "holds no
// input set (neither mu_mean.fmt nor mnlnmxs.fmt)", "holds the inputs of
// both programs (mu_mean.fmt and mnlnmxs.fmt)".
const ModelDescription& inputSetOwner(ModelList models, const std::string& dir);

// The same for a finished run, told by the marker panels: "holds no finished
// run (neither _musim.fmt nor medexsim.fmt)", "holds the panels of both
// programs (_musim.fmt and medexsim.fmt)".
const ModelDescription& runOwner(ModelList models, const std::string& dir);

// For `expected`, about to read the input set in dir: when dir holds another
// model's set (its marker input file and not expected's), throws FileError
// naming dir: "this is a kestrune20 input set (it has mnlnmxs.fmt, ...);
// kestrune45 reads job.fmt, mu_mean.fmt, ... in their place". Otherwise
// nothing: the reader's own messages stay as they are.
void refuseOtherInputSet(ModelList models, const std::string& dir, const ModelDescription& expected);

// The input files' names, in the description's order.
std::vector<std::string> inputFileNames(const ModelDescription& model);

// The text files a run writes into its output directory, in the
// description's order: those written always, the decision rules with
// ruleText, the continuous solver's with continuous.
std::vector<std::string> textOutputNames(const ModelDescription& model, bool ruleText, bool continuous);

// "neither kestrune45 nor kestrune20", naming the models' programs.
std::string neitherProgram(ModelList models);

// The file's stem ("prefvec" of "prefvec.fmt").
std::string_view stemOf(const char* file);

// The input file of that name ("prefvec.fmt") or stem ("prefvec"), or nullptr.
const InputFileDescription* findInputFile(const ModelDescription& model, std::string_view fileOrStem);

// The same for a file the caller's code relies on: throws std::logic_error
// naming the program when its description lists no such file.
const InputFileDescription& describedInputFile(const ModelDescription& model, std::string_view fileOrStem);

// The element of that key among the vectors, with its file; nullptr when none.
struct ElementPlace {
    const InputFileDescription* file;
    int index;
    const ElementDescription* element;
};
ElementPlace findElement(const ModelDescription& model, std::string_view key);

// The values an input file must hold (what its length rule gives).
long long requiredValues(const InputFileDescription& f, long long periods, long long numSim, long long numSimPeriods);

// Whether the program writes row t of the panel for a person it simulates
// (or not), of a run of numSimPeriods + 1 rows; markers aside.
bool panelRowWritten(const PanelDescription& p, int t, int numSimPeriods, bool simulatedPerson);

// The units of a panel kind's values.
const char* unitsOf(PanelKind kind);

// The short names each model's description tables are written with
// (kestrune45/description.h, kestrune20/description.h).
namespace describing {

using kestrune::ElementDescription;
using kestrune::InputFileDescription;
using kestrune::PanelDescription;
using kestrune::TextOutputDescription;
using E = kestrune::ElementKind;
using G = kestrune::InputGroup;
using L = kestrune::InputLength;
using K = kestrune::PanelKind;
using R = kestrune::PanelRows;
using T = kestrune::TextWhen;

inline constexpr int kAnyAbove = std::numeric_limits<int>::max();  // usual values: 0 or more
inline constexpr double kNoMarker = std::numeric_limits<double>::quiet_NaN();

}  // namespace describing

}  // namespace kestrune
