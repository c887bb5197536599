// The extension module _kestrune. The package kestrune (kestrune/__init__.py)
// wraps it with docstrings and type hints; users import that.
//
// Errors keep the programs' messages. A FileError becomes kestrune.FileError
// (also an OSError) with the file in .path, an InputError kestrune.InputError
// (also a ValueError), and the utility function's exits kestrune.RunExit with
// the exit status in .status; all three derive from kestrune.Error.
#include <pybind11/pybind11.h>

#include <exception>

#include "base/errors.h"
#include "python/src/bindings.h"

namespace py = pybind11;

namespace {

// The module's attribute keeps each class alive; the handles stay valid as
// long as the module does.
py::handle error, fileError, inputError, runExit;

py::handle newException(py::module_& m, const char* name, const py::object& bases) {
    const std::string qualified = std::string("kestrune.") + name;
    PyObject* type = PyErr_NewException(qualified.c_str(), bases.ptr(), nullptr);
    if (!type) throw py::error_already_set();
    m.attr(name) = py::reinterpret_steal<py::object>(type);
    return type;
}

}  // namespace

namespace kestrune::python {

py::handle runExitType() { return runExit; }

void raise(py::handle type, const char* message, const char* attribute, const py::object& value) {
    py::object e = type(message);
    e.attr(attribute) = value;
    PyErr_SetObject(type.ptr(), e.ptr());
}

}  // namespace kestrune::python

PYBIND11_MODULE(_kestrune, m) {
    error = newException(m, "Error", py::reinterpret_borrow<py::object>(PyExc_Exception));
    fileError = newException(m, "FileError", py::make_tuple(error, py::handle(PyExc_OSError)));
    inputError = newException(m, "InputError", py::make_tuple(error, py::handle(PyExc_ValueError)));
    runExit = newException(m, "RunExit", py::make_tuple(error));

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const kestrune::FileError& e) {
            kestrune::python::raise(fileError, e.what(), "path", py::str(e.path()));
        } catch (const kestrune::InputError& e) {
            PyErr_SetString(inputError.ptr(), e.what());
        }
    });

    kestrune::python::bindMatrixFiles(m);
    kestrune::python::bindPrograms(m);
    kestrune::python::bindFrames(m);
    kestrune::python::bindRuns(m);
    kestrune::python::bindMoments(m);
    kestrune::python::bindOutputStage(m);
}
