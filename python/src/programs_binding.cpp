// What the package needs to know about each program's files.
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "kestrune20/simulation.h"
#include "kestrune45/simulation.h"
#include "python/src/bindings.h"
#include "tools/inputs/input_layout.h"

namespace kestrune::python {

std::vector<std::string> panelFiles(const std::string& program) {
    if (program == "kestrune45") return panelFileNames(kestrune45::kPanelFiles);
    if (program == "kestrune20") return panelFileNames(kestrune20::kPanelFiles);
    throw py::value_error("unknown program '" + program + "' (kestrune45 or kestrune20)");
}

// Every named element of the program's parameter vectors, in file order:
// (name, vector file without ".fmt", element, comment).
std::vector<py::tuple> parameters(const std::string& program) {
    std::vector<py::tuple> out;
    for (const inputs::VectorSpec& v : inputs::layoutOf(program).vectors)
        for (std::size_t e = 0; e < v.elements.size(); ++e)
            out.push_back(py::make_tuple(v.elements[e].key, v.stem, e, v.elements[e].comment));
    return out;
}

void bindPrograms(py::module_& m) {
    m.def("panel_files", &panelFiles, py::arg("program"));
    m.def("parameters", &parameters, py::arg("program"));
}

}  // namespace kestrune::python
