// The parts of the extension module _kestrune, each adding its functions.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "shell/program_registry.h"

namespace kestrune::python {

namespace py = pybind11;

// kestrune.RunExit, made by the module; and raising `type`(message) with one
// more attribute set.
py::handle runExitType();
void raise(py::handle type, const char* message, const char* attribute, const py::object& value);

// The entry of a program named from Python; ValueError "unknown program
// 'NAME' (kestrune45 or kestrune20)".
const ProgramEntry& programOf(const std::string& program);

void bindMatrixFiles(py::module_& m);
void bindPrograms(py::module_& m);
void bindFrames(py::module_& m);
void bindRuns(py::module_& m);
void bindMoments(py::module_& m);
void bindOutputStage(py::module_& m);

}  // namespace kestrune::python
