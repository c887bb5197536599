// The tidy table of a run's panels, by the export tool's own rules (which
// entries are written, and the descriptive columns), so that panel_frame and
// kestrune-export give the same table.
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"
#include "formats/export/run_panels.h"

namespace kestrune::python {

namespace {

using exporter::RunPanels;

std::vector<double> flatValues(const py::handle& array, const std::string& what, std::size_t count) {
    Matrix m = fromArray(array, what);
    if (m.data.size() < count)
        throw py::value_error(what + ": holds " + std::to_string(m.data.size()) + " values, the run has " +
                              std::to_string(count));
    m.data.resize(count);
    return std::move(m.data);
}

// A run's panels from a mapping holding the sample (pisim96, agesim96,
// mstatsim, healsimh, healsimw) and every panel by its file name without ".fmt".
RunPanels fromMapping(const std::string& program, const py::handle& arrays, int numSim, int numSimPeriods) {
    RunPanels r;
    r.program = program;
    r.numSim = numSim;
    r.numSimPeriods = numSimPeriods;
    const std::size_t n = numSim, cells = static_cast<std::size_t>(numSimPeriods + 1) * n;
    auto get = [&](const std::string& key, std::size_t count) {
        if (!PyMapping_HasKeyString(arrays.ptr(), key.c_str()))
            throw py::key_error("panel_frame needs '" + key + "' (pass what run() returned)");
        return flatValues(arrays[py::str(key)], key, count);
    };
    r.pisim96 = get("pisim96", n);
    r.agesim96 = get("agesim96", n);
    r.mstatsim = get("mstatsim", cells);
    r.healsimh = get("healsimh", cells);
    r.healsimw = get("healsimw", cells);
    for (const exporter::PanelInfo& p : modelDescription(program).panels) {
        std::string stem = p.file;
        stem.resize(stem.size() - 4);  // ".fmt"
        r.panels.push_back({&p, get(stem, cells)});
    }
    return r;
}

// {column: values} in the table's order, rows individual-major; NaN where
// the export leaves a field empty.
py::tuple columns(const RunPanels& run) {
    const std::size_t periods1 = run.numSimPeriods + 1, rows = periods1 * run.numSim;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> cols(5 + run.panels.size(), std::vector<double>(rows));
    std::vector<long long> ids(rows), periods(rows);
    for (int i = 0; i < run.numSim; ++i)
        for (int t = 0; t <= run.numSimPeriods; ++t) {
            const std::size_t row = static_cast<std::size_t>(i) * periods1 + t;
            ids[row] = i;
            periods[row] = t;
            const exporter::RowDescription d = exporter::describeRow(run, t, i);
            cols[0][row] = d.age;
            cols[1][row] = d.sex;
            cols[2][row] = d.permanentIncome;
            cols[3][row] = d.status;
            cols[4][row] = d.health;
            for (std::size_t k = 0; k < run.panels.size(); ++k)
                cols[5 + k][row] = run.written(run.panels[k], t, i) ? run.at(run.panels[k].values, t, i) : kNaN;
        }
    std::vector<std::string> names = {"age", "sex", "permanentIncome", "status", "health"};
    for (const exporter::Panel& p : run.panels) names.emplace_back(p.info->column);
    py::dict out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        Matrix m;
        m.rows = static_cast<int32_t>(rows);
        m.cols = 1;
        m.data = std::move(cols[k]);
        out[py::str(names[k])] = toArray(std::move(m)).attr("ravel")();
    }
    return py::make_tuple(py::array_t<long long>(rows, ids.data()), py::array_t<long long>(rows, periods.data()), out);
}

// The panels of `run` with NaN wherever the table has none, each shaped
// (numSimPeriods + 1) x numSim: what run() returns unless asked for raw values.
py::dict missingAsNaN(RunPanels run) {
    run.fillUnwritten(std::numeric_limits<double>::quiet_NaN());
    py::dict out;
    for (exporter::Panel& p : run.panels) {
        std::string stem = p.info->file;
        stem.resize(stem.size() - 4);  // ".fmt"
        Matrix m;
        m.data = std::move(p.values);
        out[py::str(stem)] = toPanel(std::move(m), run.numSimPeriods + 1, run.numSim);
    }
    return out;
}

}  // namespace

void bindFrames(py::module_& m) {
    m.def(
        "frame_columns_of_dir",
        [](const std::string& dir) {
            RunPanels run;
            {
                py::gil_scoped_release release;
                run = exporter::loadRunPanels(dir, runOwner(knownModels(), dir));
            }
            return py::make_tuple(run.program, columns(run));
        },
        py::arg("iofiles_dir"));
    m.def(
        "frame_columns",
        [](const std::string& program, const py::handle& arrays, int numSim, int numSimPeriods) {
            return columns(fromMapping(program, arrays, numSim, numSimPeriods));
        },
        py::arg("program"), py::arg("arrays"), py::arg("num_sim"), py::arg("num_sim_periods"));
    m.def(
        "missing_as_nan",
        [](const std::string& program, const py::handle& arrays, int numSim, int numSimPeriods) {
            return missingAsNaN(fromMapping(program, arrays, numSim, numSimPeriods));
        },
        py::arg("program"), py::arg("arrays"), py::arg("num_sim"), py::arg("num_sim_periods"));
}

}  // namespace kestrune::python
