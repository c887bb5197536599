// What each program reads, by name: the elements of its parameter vectors,
// its coefficient files and its simulation inputs, with the values each holds.
#pragma once

#include <string>
#include <vector>

namespace kestrune::inputs {

// How an element of a parameter vector is checked.
enum class Kind {
    Real,      // a finite number
    Whole,     // a finite number taken as a whole number (floor of v + 0.0001), 0 or more
    Signed,    // the same, any sign (an age)
    Switch,    // a whole number among `allowed` (or, with none listed, any whole number 0 or more)
    Unread,    // read by nothing: any number, NaN included
};

struct Element {
    const char* key;
    const char* comment;
    Kind kind = Kind::Real;
    std::vector<int> allowed = {};
};

// A parameter vector: the matrix file `stem`.fmt, one key per element.
struct VectorSpec {
    const char* stem;
    const char* comment;
    std::vector<Element> elements;
};

// How many values a coefficient or simulation file must hold.
enum class Count {
    Fixed,         // `fixed` values (at least)
    Periods4Plus,  // 4 T + 132, T the model periods of agevec (at least)
    People,        // numSim (exactly)
    Panel,         // (numSimPeriods + 1) x numSim (exactly)
    Rows,          // numSimPeriods + 1 (exactly)
};

struct FileSpec {
    const char* stem;
    const char* comment;
    Count count;
    int fixed = 0;
};

struct ProgramLayout {
    const char* program;
    std::vector<VectorSpec> vectors;     // written in this order
    std::vector<FileSpec> coefficients;  // [coefficients] table
    std::vector<FileSpec> sample;        // [sample] table
};

// The layouts of kestrune45 and kestrune20; throws InputError for another name.
const ProgramLayout& layoutOf(const std::string& program);

// The names of every file of a set of the layout ("prefvec.fmt", ...), in
// the order make writes them.
std::vector<std::string> fileNames(const ProgramLayout& layout);

// The program whose input set lies in `dir` (from the coefficient files
// present); throws FileError naming the directory when none or both.
const ProgramLayout& detectLayout(const std::string& dir);

}  // namespace kestrune::inputs
