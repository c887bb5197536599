// Matrices and panels as numpy arrays, in both directions.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "formats/matrix_file.h"

namespace kestrune::python {

namespace py = pybind11;

// A rows x cols float64 array that takes over the matrix's storage (no copy).
py::array_t<double> toArray(Matrix&& m);

// The same storage seen as a (periods + 1) x individuals panel; the matrix
// holds rows * cols = (periods + 1) * individuals values.
py::array_t<double> toPanel(Matrix&& m, int periodsPlusOne, int individuals);

// A matrix from an array-like of at most two dimensions: a number is 1 x 1,
// a vector of n values an n x 1 column, a table rows x cols. `what` names the
// array in the ValueError raised for anything else.
Matrix fromArray(const py::handle& array, const std::string& what);

}  // namespace kestrune::python
