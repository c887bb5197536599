// OutputStage: the programs' staging and commit for the Python tools (the
// report), so that one naming pattern, one lock rule and one sweep serve every
// writer of the project; and the tools' one CSV number form (csv_number).
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/csv_writer.h"
#include "formats/output_stage.h"
#include "python/src/bindings.h"

namespace kestrune::python {

namespace {

// A stage that can be discarded before Python frees it: discard() removes the
// temporary files now (a stopped or failed report), commit() puts all in place.
class PyStage {
public:
    explicit PyStage(bool sync) : stage_(std::make_unique<OutputStage>(options(sync))) {}

    void addDirectory(const std::filesystem::path& dir, const std::vector<std::string>& names) {
        live().addDirectory(dir.string(), names);
    }

    void write(const std::filesystem::path& dir, const std::string& name, const py::bytes& data) {
        const std::string_view bytes = data;
        OutputStage& stage = live();
        py::gil_scoped_release release;
        StagedFile& file = stage.create(dir.string(), name);
        file.write(bytes.data(), bytes.size());
        file.finish();
    }

    void commit() {
        OutputStage& stage = live();
        py::gil_scoped_release release;
        stage.commit();
        stage_.reset();
    }

    void discard() { stage_.reset(); }

private:
    static StageOptions options(bool sync) {
        StageOptions o;
        o.sync = sync;
        return o;
    }
    OutputStage& live() {
        if (!stage_) throw std::logic_error("the output stage was already committed or discarded");
        return *stage_;
    }
    std::unique_ptr<OutputStage> stage_;
};

}  // namespace

void bindOutputStage(py::module_& m) {
    py::class_<PyStage>(m, "OutputStage")
        .def(py::init<bool>(), py::arg("sync") = true)
        .def("add_directory", &PyStage::addDirectory, py::arg("dir"), py::arg("names") = std::vector<std::string>{})
        .def("write", &PyStage::write, py::arg("dir"), py::arg("name"), py::arg("data"))
        .def("commit", &PyStage::commit)
        .def("discard", &PyStage::discard);
    m.def("is_temporary_name", &isTemporaryName, py::arg("name"));
    m.def("csv_number", &csvNumber, py::arg("value"));
    m.def(
        "sweep_stale_temporaries", [](const std::filesystem::path& dir) { return sweepStaleTemporaries(dir.string()); },
        py::arg("dir"));
}

}  // namespace kestrune::python
