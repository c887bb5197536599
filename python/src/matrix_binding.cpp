// read_fmt and write_fmt: the programs' own matrix-file reader and writer.
#include <pybind11/stl/filesystem.h>

#include <filesystem>

#include "formats/matrix_file.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"

namespace kestrune::python {

// Both functions take the path as a C++ value, so the file work itself needs no Python object and
// other Python threads can run meanwhile.
void bindMatrixFiles(py::module_& m) {
    m.def(
        "read_fmt",
        [](const std::filesystem::path& path) {
            Matrix matrix;
            {
                // The braces end the release before toArray, which builds a numpy array and so
                // needs the GIL back.
                py::gil_scoped_release release;
                matrix = loadMatrix(path.string());
            }
            return toArray(std::move(matrix));
        },
        py::arg("path"));
    m.def(
        "write_fmt",
        [](const std::filesystem::path& path, const py::handle& array) {
            // The array is read while the GIL is still held; the release must stay below this
            // line.
            const Matrix matrix = fromArray(array, path.string());
            py::gil_scoped_release release;
            saveMatrix(path.string(), matrix.rows, matrix.cols, matrix.data.data());
        },
        py::arg("path"), py::arg("array"));
}

}  // namespace kestrune::python
