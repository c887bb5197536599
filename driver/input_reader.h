// The checked reading of a run's input matrices: each file is either read
// from the input directory or taken as it is from memory (inputs a caller
// built), then checked at once, so that loading a directory and checking the
// same matrices in memory stop at the same first fault with the same message.
// Each program keeps its own list of files, lengths and rules; this is the
// mechanism both use.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/matrix_file.h"
#include "formats/model_description.h"

namespace kestrune {

// "NaN", "+infinity" or "-infinity" for a value that is not finite.
std::string nonFiniteName(double v);

struct InputReader {
    std::string dir;    // the input directory; messages name each file joined to it ("" for none)
    bool load = true;   // read each file from dir; false: take the matrix as it is

    // The file as messages name it.
    std::string path(const char* name) const;

    // Reads `name` into m (when loading) and checks that it holds at least
    // `needed` values; throws FileError "holds 3 values, 6 are needed".
    void take(Matrix& m, const char* name, long long needed) const;

    // The same, naming what the values are: "holds 3 values, the model reads
    // 5 (delta, beta, nu, bequest weight, K0)".
    void take(Matrix& m, const char* name, long long needed, const char* what) const;

    // Elements first .. first + count - 1 of a file already taken, all read
    // by the model; throws FileError "element 5 is -infinity; the model reads
    // it and needs a finite number" at the first that is NaN or infinite.
    void finite(const Matrix& m, const char* name, long long first, long long count = 1) const;

    // Element k, which the simulation reads for `who` ("simulated individual
    // 3, period 1"); throws FileError "element 11 (who) is NaN; the
    // simulation reads it and needs a finite number". An element beyond the
    // data (a check of the statuses alone) is not there to be read.
    void finiteFor(const Matrix& m, const char* name, long long k, const std::string& who) const;

    // Element k read as a whole number (wholeElement, naming the file).
    int whole(const Matrix& m, const char* name, long long k, const char* what) const;
};

// A program's input files, each with the member of its Inputs that holds the
// file's matrix, listed in reading order.
template <class Inputs>
struct InputFile {
    const char* file;
    Matrix& (*member)(Inputs&);
};

// A program's table of them, in reading order: its rows paired with its
// description's input files by name (pairByFile, formats/model_description.h).
template <class Inputs, std::size_t N>
using InputTable = std::array<InputFile<Inputs>, N>;

// The member holding `file` ("prefvec.fmt"), or nullptr for no input file.
template <class Inputs, std::size_t N>
Matrix* findInput(const InputTable<Inputs, N>& files, Inputs& in, std::string_view file) {
    for (const InputFile<Inputs>& f : files)
        if (file == f.file) return &f.member(in);
    return nullptr;
}

// Every input file of `dir` read into a program's Inputs by `take` (the
// program's own files, lengths and rules), each checked as it is read;
// in.dir is dir. Throws FileError naming the first faulty file.
template <class Inputs>
Inputs loadInputFiles(const std::string& dir, void (*take)(const InputReader&, Inputs&)) {
    Inputs in;
    in.dir = dir;
    take(InputReader{dir, true}, in);
    return in;
}

// The same checks on inputs built in memory, in the same order and with the
// same messages (file names joined to inputs.dir); nothing is changed.
template <class Inputs>
void checkInputFiles(const Inputs& inputs, void (*take)(const InputReader&, Inputs&)) {
    take(InputReader{inputs.dir, false}, const_cast<Inputs&>(inputs));
}

}  // namespace kestrune
