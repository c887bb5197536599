// What the package needs to know about each program's files.
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune20/simulation.h"
#include "kestrune45/parameter_domains.h"
#include "kestrune45/simulation.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"
#include "formats/input_layout.h"
#include "formats/named_inputs.h"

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

namespace {

// What kestrune-inputs make and the program refuse of the named parameter
// set to `value`: make's check of the element (a switch's values, whole
// numbers), then the program's domain check of its parameter vectors (in
// `inputs`, by file name without ".fmt") with the new value. InputError
// naming the parameter. A parameter the program has no domain for
// (kestrune45's job number) is left to the run.
template <class InputsT>
void checkParameter(const std::string& program, const std::vector<kestrune::ParameterDomain>& domains,
                    void (*check)(const decltype(InputsT::model)&, std::string_view, double),
                    const py::handle& inputs, const std::string& name, double value) {
    inputs::checkParameterElement(program, name, value);
    if (!kestrune::findParameterDomain(domains, name)) return;
    InputsT in;
    for (const inputs::VectorSpec& v : inputs::layoutOf(program).vectors) {
        kestrune::Matrix* member = inputMatrix(in, std::string(v.stem) + ".fmt");
        if (member && PyMapping_HasKeyString(inputs.ptr(), v.stem))
            *member = fromArray(inputs[py::str(v.stem)], std::string("inputs['") + v.stem + "']");
    }
    check(in.model, name, value);
}

}  // namespace

void checkParameterOf(const std::string& program, const py::handle& inputs, const std::string& name,
                      double value) {
    if (program == "kestrune45")
        return checkParameter<kestrune45::Inputs>(program, kestrune45::parameterDomains(),
                                                  &kestrune45::checkParameterValue, inputs, name, value);
    if (program == "kestrune20")
        return checkParameter<kestrune20::Inputs>(program, kestrune20::parameterDomains(),
                                                  &kestrune20::checkParameterValue, inputs, name, value);
    throw py::value_error("unknown program '" + program + "' (kestrune45 or kestrune20)");
}

void bindPrograms(py::module_& m) {
    m.def("check_parameter", &checkParameterOf, py::arg("program"), py::arg("inputs"), py::arg("name"),
          py::arg("value"));
    m.def("panel_files", &panelFiles, py::arg("program"));
    m.def("parameters", &parameters, py::arg("program"));
}

}  // namespace kestrune::python
