// The parts of the extension module _kestrune, each adding its functions.
#pragma once

#include <pybind11/pybind11.h>

namespace kestrune::python {

namespace py = pybind11;

void bindMatrixFiles(py::module_& m);
void bindPrograms(py::module_& m);

}  // namespace kestrune::python
