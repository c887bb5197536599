// What the package needs to know about each program's files: the model
// descriptions (shell/model_registry.h), as dicts and lists.
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/sample_shape.h"
#include "formats/whole_number.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"
#include "formats/named_inputs.h"

namespace kestrune::python {

namespace {

// The reference points into the entry programOf returns, so nothing is copied. Each lookup by
// program name below goes through programOf, and an unknown name therefore gives the same
// ValueError everywhere.
const ModelDescription& describedProgram(const std::string& program) { return programOf(program).description; }

// This switch and the ones after it have no default, so a compiler can warn when an enumerator is
// added without a text. The empty string after the switch is reached only by a value outside the
// cases.
const char* kindName(ElementKind k) {
    switch (k) {
        case ElementKind::unread: return "unread";
        case ElementKind::finite: return "finite";
        case ElementKind::whole: return "whole";
        case ElementKind::wholeNonNegative: return "whole, 0 or more";
    }
    return "";
}

const char* groupName(InputGroup g) {
    switch (g) {
        case InputGroup::vector: return "vector";
        case InputGroup::coefficients: return "coefficients";
        case InputGroup::sample: return "sample";
    }
    return "";
}

// The formulas are text for the reader and are not evaluated here. With numPeriods 30, "4 x
// numPeriods + 132" means 252 values; with numSimPeriods 31 and numSim 1000, the panel length
// means 32000.
const char* lengthName(InputLength l) {
    switch (l) {
        case InputLength::elements: return "elements";
        case InputLength::fixed: return "fixed";
        case InputLength::periods4Plus: return "4 x numPeriods + 132";
        case InputLength::people: return "numSim";
        case InputLength::panel: return "(numSimPeriods + 1) x numSim";
        case InputLength::rows: return "numSimPeriods + 1";
    }
    return "";
}

const char* panelKindName(PanelKind k) {
    switch (k) {
        case PanelKind::Amount: return "amount";
        case PanelKind::Shock: return "shock";
        case PanelKind::Index: return "index";
        case PanelKind::Need: return "need";
        case PanelKind::Share: return "share";
        case PanelKind::Status: return "status";
    }
    return "";
}

const char* rowsName(PanelRows r) {
    switch (r) {
        case PanelRows::all: return "all";
        case PanelRows::allButLast: return "all but the last";
        case PanelRows::allButFirst: return "all but the first";
    }
    return "";
}

const char* whenName(TextWhen w) {
    switch (w) {
        case TextWhen::always: return "always";
        case TextWhen::ruleText: return "rule text";
        case TextWhen::continuous: return "continuous solver";
    }
    return "";
}

// The description of a program as plain dicts and lists.
py::dict describeModel(const std::string& program) {
    const ModelDescription& m = describedProgram(program);
    py::list inputs;
    for (const InputFileDescription& f : m.inputs) {
        py::list elements;
        for (const ElementDescription& e : f.elements) {
            // None stays in place when the element has no usual range, which the description marks
            // by a low bound above the high one.
            py::object usual = py::none();
            // A high bound equal to the largest int means "no upper limit" and becomes None. So 0
            // and 1 give (0, 1), 1 and the largest int give (1, None), and 1 and 0 give None for
            // the whole pair. Both branches are wrapped in py::object because the conditional
            // needs one common type.
            if (e.usualLow <= e.usualHigh)
                usual = py::make_tuple(e.usualLow, e.usualHigh == std::numeric_limits<int>::max()
                                                       ? py::object(py::none())
                                                       : py::object(py::int_(e.usualHigh)));
            elements.append(py::dict(py::arg("key") = e.key, py::arg("meaning") = e.meaning,
                                     py::arg("comment") = e.comment, py::arg("kind") = kindName(e.kind),
                                     py::arg("usual") = usual));
        }
        // Both the file name and its stem are given: the stem is the key under which run() and
        // load_inputs exchange the array.
        inputs.append(py::dict(py::arg("file") = f.file, py::arg("stem") = std::string(stemOf(f.file)),
                               py::arg("group") = groupName(f.group), py::arg("comment") = f.comment,
                               py::arg("length") = lengthName(f.length), py::arg("count") = f.count,
                               py::arg("elements") = elements));
    }
    py::list panels;
    // A panel without a missing-value marker has NaN in `missing`. It is handed over as None,
    // because NaN is unequal even to itself and Python code could not compare against it.
    for (const PanelDescription& p : m.panels)
        panels.append(py::dict(py::arg("file") = p.file, py::arg("stem") = std::string(stemOf(p.file)),
                               py::arg("column") = p.column, py::arg("kind") = panelKindName(p.kind),
                               py::arg("meaning") = p.meaning, py::arg("rows") = rowsName(p.rows),
                               py::arg("missing") = std::isnan(p.missing) ? py::object(py::none())
                                                                          : py::object(py::float_(p.missing)),
                               py::arg("units") = unitsOf(p.kind)));
    py::list texts;
    for (const TextOutputDescription& t : m.textOutputs)
        texts.append(py::dict(py::arg("file") = t.file, py::arg("when") = whenName(t.when)));
    return py::dict(py::arg("program") = m.program, py::arg("inputs") = inputs, py::arg("panels") = panels,
                    py::arg("text_outputs") = texts, py::arg("marker_input") = m.markerInput,
                    py::arg("marker_panel") = m.markerPanel);
}

std::vector<std::string> programNames() {
    std::vector<std::string> names;
    for (const ModelDescription* m : knownModels()) names.push_back(m->program);
    return names;
}

// The stored-integer rule of the programs (formats/whole_number.h); None for
// a value no int holds.
py::object wholeOf(double v) {
    const auto w = wholeNumber(v);
    // The test is whether there is a result, not what it is, so a stored 0 comes back as 0 and not
    // as None.
    return w ? py::object(py::int_(*w)) : py::object(py::none());
}

// numSim and numSimPeriods of the program's sample-size vector, as the
// programs read them; ValueError "simvec: <the programs' reason>".
std::pair<int, int> sampleShapeOf(const std::string& program, const py::handle& values) {
    const ModelDescription& m = describedProgram(program);
    // The stem serves twice: as the name given to fromArray and as the prefix of the error text.
    const std::string stem(stemOf(sampleShapeFile(m).file));
    SampleShape shape;
    // `shape` is filled by the call and read only when no fault comes back; on a fault it is
    // dropped with the exception.
    if (const auto fault = sampleShapeFault(m, fromArray(values, stem), shape))
        throw py::value_error(stem + ": " + *fault);
    return {shape.numSim, shape.numSimPeriods};
}

}  // namespace

// The names are passed on as the description has them, not cut to their stems as the keys of
// run()'s results are.
std::vector<std::string> panelFiles(const std::string& program) {
    std::vector<std::string> names;
    for (const PanelDescription& p : describedProgram(program).panels) names.push_back(p.file);
    return names;
}

// Every named element of the program's parameter vectors, in file order:
// (name, vector file without ".fmt", element, comment).
std::vector<py::tuple> parameters(const std::string& program) {
    // The element number counts from 0 within its own file, so a vector with three named elements
    // gives 0, 1 and 2, and the next file starts at 0 again. A file without named elements adds
    // nothing.
    std::vector<py::tuple> out;
    for (const InputFileDescription& v : describedProgram(program).inputs)
        for (std::size_t e = 0; e < v.elements.size(); ++e)
            out.push_back(py::make_tuple(v.elements[e].key, std::string(stemOf(v.file)), e, v.elements[e].comment));
    return out;
}

// What kestrune-inputs make and the program refuse of the named parameter
// set to `value`: make's check of the element (a switch's values, whole
// numbers), then the program's domain check of its parameter vectors (in
// `inputs`, by file name without ".fmt") with the new value. InputError
// naming the parameter. A parameter the program has no domain for
// (kestrune45's job number) is left to the run.
void checkParameterOf(const std::string& programName, const py::handle& inputs, const std::string& name,
                      double value) {
    const ProgramEntry& program = programOf(programName);
    // The check of the single element comes first and needs no arrays, so a value it refuses is
    // reported before any input is converted.
    inputs::checkParameterElement(knownModels(), program.name(), name, value);
    // Reached only once the element check has passed; without a domain there is nothing further to
    // test here.
    if (!findParameterDomain(program.parameterDomains, name)) return;
    ProgramInputs in = program.emptyInputs();
    for (const InputFileDescription& v : program.description.inputs) {
        // Only the parameter vectors matter to the domain check, so coefficient and sample files
        // are passed over and their arrays are never converted.
        if (v.group != InputGroup::vector) continue;
        const std::string stem(stemOf(v.file));
        Matrix* member = program.inputMatrix(in, v.file);
        // A vector that `inputs` lacks is no error here, unlike in run(): its matrix stays as
        // emptyInputs made it. A null member is skipped in the same way.
        if (member && PyMapping_HasKeyString(inputs.ptr(), stem.c_str()))
            *member = fromArray(inputs[py::str(stem)], "inputs['" + stem + "']");
    }
    // `in` still holds the old value of the parameter; the new one travels beside it as an
    // argument.
    program.checkParameterValue(in, name, value);
}

const ProgramEntry& programOf(const std::string& program) {
    // findProgram gives null for an unknown name. Callers get a reference to the registry's entry
    // and must not treat it as their own copy.
    if (const ProgramEntry* p = findProgram(program)) return *p;
    throw py::value_error("unknown program '" + program + "' (" + programNameList() + ")");
}

// The functions are bound by pointer, with pybind11 converting arguments and results. An
// InputError from check_parameter becomes kestrune.InputError through the translator that the
// module registers before it calls this.
void bindPrograms(py::module_& m) {
    m.def("check_parameter", &checkParameterOf, py::arg("program"), py::arg("inputs"), py::arg("name"),
          py::arg("value"));
    m.def("panel_files", &panelFiles, py::arg("program"));
    m.def("parameters", &parameters, py::arg("program"));
    m.def("describe_model", &describeModel, py::arg("program"));
    m.def("programs", &programNames);
    m.def("whole_number", &wholeOf, py::arg("value"));
    m.def("sample_shape", &sampleShapeOf, py::arg("program"), py::arg("values"));
}

}  // namespace kestrune::python
