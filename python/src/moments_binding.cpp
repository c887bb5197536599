// The moments of a run (numerics/moments.h) from Python: of a run's arrays (as
// run() returns them, with the sample's pisim96 and agesim96) or of a
// finished run's input directory, by each program's own adapter.
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "formats/svg_figure.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"

namespace kestrune::python {

namespace {

const MomentPanelFiles& panelFilesOf(const std::string& program) { return programOf(program).momentPanelFiles; }

Matrix arrayOf(const py::handle& arrays, const std::string& key) {
    if (!PyMapping_HasKeyString(arrays.ptr(), key.c_str()))
        throw py::key_error("moments need '" + key + "' (pass what run() returned)");
    return fromArray(arrays[py::str(key)], key);
}

// The sample from a mapping holding pisim96, agesim96 and the panels the
// program's moments read, keyed by file name without ".fmt".
MomentSample sampleOfArrays(const std::string& program, const py::handle& arrays, int numSim, int numSimPeriods) {
    const MomentPanelFiles& files = panelFilesOf(program);
    std::vector<std::string> needed = {files.status, files.wealth, files.consumption, files.oopMedical};
    for (const auto* list : {&files.totalMedical, &files.floorPayments}) needed.insert(needed.end(), list->begin(), list->end());
    std::vector<NamedPanel> panels;
    for (const std::string& file : needed) {
        bool have = false;
        for (const NamedPanel& p : panels) have = have || p.file == file;
        if (!have) panels.push_back({file, arrayOf(arrays, file.substr(0, file.size() - 4))});
    }
    const Matrix pisim96 = arrayOf(arrays, "pisim96"), agesim96 = arrayOf(arrays, "agesim96");
    py::gil_scoped_release release;
    return momentSampleOf(numSim, numSimPeriods, pisim96, agesim96, panels, files);
}

MomentSample sampleOfDir(const std::string& program, const std::string& dir) {
    const MomentPanelFiles& files = panelFilesOf(program);
    py::gil_scoped_release release;
    return loadMomentSample(dir, files);
}

MomentGroups groupsOf(int incomeGroups, const std::vector<std::pair<int, int>>& cohorts) {
    MomentGroups g;
    g.incomeGroups = incomeGroups;
    g.cohorts = cohorts;
    checkMomentGroups(g);
    return g;
}

// {column: values} of the table, in its row order; "cohort" only with cohorts.
py::dict tableColumns(const MomentTable& t) {
    py::list cohort, ageGroup;
    std::vector<long long> group, personPeriods, living;
    std::vector<std::vector<double>> values(kMomentFamilies);
    for (const MomentCell& c : t.cells) {
        if (c.cohort >= 0) cohort.append(cohortLabel(t.groups.cohorts[c.cohort]));
        ageGroup.append(ageGroupLabel(c.ageFrom));
        group.push_back(c.incomeGroup);
        personPeriods.push_back(c.personPeriods);
        living.push_back(c.livingPersonPeriods);
        for (int f = 0; f < kMomentFamilies; ++f) values[f].push_back(c.value[f]);
    }
    auto ints = [](const std::vector<long long>& v) { return py::array_t<long long>(v.size(), v.data()); };
    py::dict out;
    if (!t.groups.cohorts.empty()) out["cohort"] = cohort;
    out["ageGroup"] = ageGroup;
    out[py::str(incomeGroupColumn(t.groups))] = ints(group);
    out["personPeriods"] = ints(personPeriods);
    out["livingPersonPeriods"] = ints(living);
    for (int f = 0; f < kMomentFamilies; ++f)
        out[py::str(momentFamilyName(static_cast<MomentFamily>(f), t.wealthName))] =
            py::array_t<double>(values[f].size(), values[f].data());
    return out;
}

// (names, values, cells) and, with draws > 0, the bootstrap variances.
py::dict namedColumns(const MomentSample& sample, const MomentGroups& groups, int draws, unsigned long long seed,
                      int threads) {
    NamedMoments m;
    std::vector<double> variances;
    {
        py::gil_scoped_release release;
        m = namedMoments(computeMoments(sample, groups));
        if (draws > 0) {
            BootstrapSettings b;
            b.draws = draws;
            b.seed = seed;
            b.threads = threads;
            variances = momentVariances(sample, groups, b);
        }
    }
    py::dict out;
    out["moment"] = m.names;
    out["value"] = py::array_t<double>(m.values.size(), m.values.data());
    out["cells"] = py::array_t<long long>(m.cells.size(), m.cells.data());
    if (draws > 0) out["variance"] = py::array_t<double>(variances.size(), variances.data());
    return out;
}

MomentSample sampleOf(const std::string& program, const py::handle& source, int numSim, int numSimPeriods) {
    if (py::isinstance<py::str>(source)) return sampleOfDir(program, source.cast<std::string>());
    return sampleOfArrays(program, source, numSim, numSimPeriods);
}

}  // namespace

void bindMoments(py::module_& m) {
    // source: an input directory (str) or a mapping of arrays with numSim and
    // numSimPeriods given.
    m.def(
        "moment_table",
        [](const std::string& program, const py::handle& source, int numSim, int numSimPeriods, int incomeGroups,
           const std::vector<std::pair<int, int>>& cohorts) {
            const MomentGroups groups = groupsOf(incomeGroups, cohorts);
            const MomentSample sample = sampleOf(program, source, numSim, numSimPeriods);
            MomentTable table;
            {
                py::gil_scoped_release release;
                table = computeMoments(sample, groups);
            }
            return tableColumns(table);
        },
        py::arg("program"), py::arg("source"), py::arg("num_sim"), py::arg("num_sim_periods"),
        py::arg("income_groups"), py::arg("cohorts"));
    m.def(
        "moment_vector",
        [](const std::string& program, const py::handle& source, int numSim, int numSimPeriods, int incomeGroups,
           const std::vector<std::pair<int, int>>& cohorts, int draws, unsigned long long seed, int threads) {
            const MomentGroups groups = groupsOf(incomeGroups, cohorts);
            return namedColumns(sampleOf(program, source, numSim, numSimPeriods), groups, draws, seed, threads);
        },
        py::arg("program"), py::arg("source"), py::arg("num_sim"), py::arg("num_sim_periods"),
        py::arg("income_groups"), py::arg("cohorts"), py::arg("draws"), py::arg("seed"), py::arg("threads"));
    // The name of the program's wealth in its moments ("Assets", "CashOnHand").
    m.def(
        "moment_wealth_name", [](const std::string& program) { return panelFilesOf(program).wealthName; },
        py::arg("program"));
    // Every figure's colour and label of income group g of `groups` (3 or 5).
    m.def(
        "income_group_colour", [](int group) { return std::string(figure::incomeGroupColour(group)); },
        py::arg("group"));
    m.def("income_group_label", &figure::incomeGroupLabel, py::arg("group"), py::arg("groups"));
}

}  // namespace kestrune::python
