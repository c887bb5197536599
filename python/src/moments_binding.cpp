// The moments of a run (numerics/moments.h) from Python: of a run's arrays (as
// run() returns them, with the sample's pisim96 and agesim96) or of a
// finished run's input directory, by each program's own adapter.
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/moment_sample.h"
#include "driver/person_years.h"
#include "numerics/moments.h"
#include "formats/svg_figure.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"

namespace kestrune::python {

namespace {

// An unknown program name ends here in programOf's ValueError, before an array or file of the
// sample is read.
const MomentPanelFiles& panelFilesOf(const std::string& program) { return programOf(program).momentPanelFiles; }

Matrix arrayOf(const py::handle& arrays, const std::string& key) {
    // PyMapping_HasKeyString reports a failed lookup as "no such key", so an object that is no
    // mapping at all also ends in this KeyError with its hint.
    if (!PyMapping_HasKeyString(arrays.ptr(), key.c_str()))
        throw py::key_error("moments need '" + key + "' (pass what run() returned)");
    return fromArray(arrays[py::str(key)], key);
}

// The sample from a mapping holding pisim96, agesim96 and the panels the
// program's moments read, keyed by file name without ".fmt".
MomentSample sampleOfArrays(const std::string& program, const py::handle& arrays, int numSim, int numSimPeriods) {
    const MomentPanelFiles& files = panelFilesOf(program);
    // The four single files come first, then the two lists, whose lengths may differ from program
    // to program. One file may serve several of these roles and so stand here more than once.
    std::vector<std::string> needed = {files.status, files.wealth, files.consumption, files.oopMedical};
    for (const auto* list : {&files.totalMedical, &files.floorPayments}) needed.insert(needed.end(), list->begin(), list->end());
    std::vector<NamedPanel> panels;
    // A file already in `panels` is skipped, so each array is converted once however many roles it
    // has. The scan is linear, which is enough for a handful of names.
    for (const std::string& file : needed) {
        bool have = false;
        for (const NamedPanel& p : panels) have = have || p.file == file;
        // The mapping's keys lack the four characters of ".fmt", so a file name of 10 characters
        // is looked up by its first 6. The panel itself keeps the full name. The cut does not
        // check the ending, so the names must have it.
        if (!have) panels.push_back({file, arrayOf(arrays, file.substr(0, file.size() - 4))});
    }
    const Matrix pisim96 = arrayOf(arrays, "pisim96"), agesim96 = arrayOf(arrays, "agesim96");
    // All reads of the Python mapping are done above this line; what follows works on C++ matrices
    // alone. An array access moved below it would run without the GIL.
    py::gil_scoped_release release;
    return momentSampleOf(numSim, numSimPeriods, pisim96, agesim96, panels, files);
}

// The panels come from files here, so numSim and numSimPeriods are not passed in as they are for
// arrays. The program is looked up before the GIL is released and the directory read.
MomentSample sampleOfDir(const std::string& program, const std::string& dir) {
    const MomentPanelFiles& files = panelFilesOf(program);
    py::gil_scoped_release release;
    return loadMomentSample(dir, programOf(program).description, files);
}

// Every binding that takes groups builds them here before it reads its sample or converts its
// columns, so groups that checkMomentGroups refuses cost no loading.
MomentGroups groupsOf(int incomeGroups, const std::vector<std::pair<int, int>>& cohorts) {
    MomentGroups g;
    g.incomeGroups = incomeGroups;
    g.cohorts = cohorts;
    checkMomentGroups(g);
    return g;
}

// {column: values} of the table, in its row order; "cohort" only with cohorts.
py::dict tableColumns(const MomentTable& t) {
    // Labels go straight into Python lists, so this function must hold the GIL throughout; the
    // numbers gather in C++ vectors and become arrays at the end.
    py::list cohort, ageGroup;
    std::vector<long long> group, personPeriods, living;
    // One inner vector for each family, indexed by the MomentFamily number: values[f][r] is family
    // f in row r.
    std::vector<std::vector<double>> values(kMomentFamilies);
    for (const MomentCell& c : t.cells) {
        // A negative cohort marks a cell with no cohort, which adds no label; otherwise it is an
        // index into the groups' cohorts.
        if (c.cohort >= 0) cohort.append(cohortLabel(t.groups.cohorts[c.cohort]));
        ageGroup.append(ageGroupLabel(c.ageFrom));
        group.push_back(c.incomeGroup);
        personPeriods.push_back(c.personPeriods);
        living.push_back(c.livingPersonPeriods);
        for (int f = 0; f < kMomentFamilies; ++f) values[f].push_back(c.value[f]);
    }
    // Given no owner object, array_t copies the buffer, so the vectors may be destroyed on return.
    auto ints = [](const std::vector<long long>& v) { return py::array_t<long long>(v.size(), v.data()); };
    py::dict out;
    // A dict keeps its insertion order, so these statements also fix the order of the columns: the
    // cohort, if there is one, comes first, and the families follow the counts.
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
    // Declared outside the block below because they are filled without the GIL and turned into
    // Python objects once it is held again.
    NamedMoments m;
    std::vector<double> variances;
    {
        py::gil_scoped_release release;
        m = namedMoments(computeMoments(sample, groups));
        // With draws at 0 the bootstrap is skipped and the result has no "variance" key at all,
        // rather than an empty array. Callers must test for the key.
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

// The moments of a survey panel: every moment kept as a data file keeps it,
// with the bootstrap's variances and full covariance, and the notes and
// warnings of what was left out.
py::dict panelColumns(const std::string& program, const std::vector<std::string>& ids, const py::dict& columns,
                      const py::dict& names, bool incomeLevels, const MomentGroups& groups, long long minCell,
                      int draws, unsigned long long seed, int threads) {
    const MomentPanelFiles& files = panelFilesOf(program);
    PersonYearTable t;
    t.source = "the frame";
    t.lineWord = "row";
    // Ids, line numbers and columns are parallel: entry r of each belongs to row r of the frame.
    t.id = ids;
    t.incomeLevels = incomeLevels;
    for (std::size_t r = 0; r < ids.size(); ++r) t.lines.push_back(static_cast<long long>(r));
    const auto& keys = panelColumnKeys();
    // The loop leaves out index 0; the ids arrive as an argument of their own, and their column
    // name is set after the loop.
    for (int k = 1; k < kPanelColumns; ++k) {
        // A key the caller left out keeps its default, empty entry in the table. That is how a
        // column stays unmapped.
        if (!columns.contains(keys[k])) continue;
        t.values[k] = columns[keys[k]].cast<std::vector<double>>();
        // `names` must have an entry for every key in `columns`; one that is absent raises a
        // KeyError here. Only the id's name has a fallback.
        t.columnNames[k] = names[keys[k]].cast<std::string>();
    }
    t.columnNames[kPanelId] = names.contains("id") ? names["id"].cast<std::string>() : "id";
    BootstrapSettings b;
    b.draws = draws;
    b.seed = seed;
    b.threads = threads;
    std::vector<std::string> kept, notes, warnings;
    std::vector<double> values, variances;
    Matrix covariance;
    {
        // The dicts have been copied into `t` by now, so the estimation and the whole bootstrap
        // can run without the GIL.
        py::gil_scoped_release release;
        const PersonYears panel = personYears(t, files.wealthName, files.firstRow);
        const NamedMoments m = namedMoments(computeMoments(panel.sample, groups));
        // The variances and the covariance are both taken from this one set of draws, so they
        // describe the same resamples and the bootstrap runs once.
        const MomentDraws d = momentBootstrapDraws(panel.sample, groups, b);
        const std::vector<double> all = drawVariances(d);
        // The named moments lie family after family, each with the same number of cells. With 12
        // cells, family 0 has the indices 0 to 11 and family 2 has 24 to 35.
        const std::size_t cells = m.names.size() / kMomentFamilies;
        std::vector<int> columnsKept;
        for (int f = 0; f < kMomentFamilies; ++f) {
            // An unmapped family gives a single note and none of its cells are examined, so it
            // does not flood the warnings with one line per cell.
            if (!panel.families[f]) {
                notes.push_back(momentFamilyName(static_cast<MomentFamily>(f), files.wealthName) +
                                ": its column is not mapped; the family is left out");
                continue;
            }
            for (std::size_t c = f * cells; c < (f + 1) * cells; ++c) {
                // An empty reason means the moment is kept. The test uses its value, its bootstrap
                // variance and its cell count against minCell, so it has to come after the draws.
                const std::string why = momentDropReason(m.values[c], all[c], m.cells[c], minCell);
                if (!why.empty()) {
                    warnings.push_back(m.names[c] + ": " + why + "; dropped");
                    continue;
                }
                kept.push_back(m.names[c]);
                values.push_back(m.values[c]);
                variances.push_back(all[c]);
                // The index is the one among all moments, since `d` still has a column for each.
                // If 0, 2 and 5 are kept, position 1 of `kept`, `values` and `variances` is moment
                // 2. The four pushes must stay together to keep the lists aligned.
                columnsKept.push_back(static_cast<int>(c));
            }
        }
        covariance = drawCovariance(d, columnsKept);
    }
    py::dict out;
    out["moment"] = kept;
    out["value"] = py::array_t<double>(values.size(), values.data());
    out["variance"] = py::array_t<double>(variances.size(), variances.data());
    // The braces give a two-dimensional shape; numpy reads the flat buffer row by row and copies
    // it, as `covariance` dies on return.
    out["covariance"] = py::array_t<double>({static_cast<py::ssize_t>(covariance.rows), static_cast<py::ssize_t>(covariance.cols)},
                                            covariance.data.data());
    out["notes"] = notes;
    out["warnings"] = warnings;
    return out;
}

// The bootstrap's draws (B x M) of every named moment and their covariance (M x M).
py::dict bootstrapColumns(const MomentSample& sample, const MomentGroups& groups, int draws, unsigned long long seed,
                          int threads) {
    NamedMoments m;
    MomentDraws d;
    Matrix cov;
    {
        py::gil_scoped_release release;
        m = namedMoments(computeMoments(sample, groups));
        BootstrapSettings b;
        b.draws = draws;
        b.seed = seed;
        b.threads = threads;
        // Unlike namedColumns, this has no shortcut for zero draws: `draws` goes to the bootstrap
        // as given.
        d = momentBootstrapDraws(sample, groups, b);
        // The list 0 .. M-1 selects every moment, so nothing is dropped and the covariance follows
        // the order of "moment".
        std::vector<int> all(static_cast<std::size_t>(d.moments));
        for (int k = 0; k < d.moments; ++k) all[k] = k;
        cov = drawCovariance(d, all);
    }
    py::dict out;
    out["moment"] = m.names;
    out["draws"] = py::array_t<double>({d.draws, d.moments}, d.values.data());
    out["covariance"] = py::array_t<double>({cov.rows, cov.cols}, cov.data.data());
    return out;
}

// Only a str counts as a directory; anything else is treated as a mapping. The two sizes are used
// on the mapping route alone and ignored for a directory.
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
            // sampleOf releases the GIL itself and holds it again on return, before namedColumns
            // releases it in turn. The two releases must not nest, because a release needs the GIL
            // held.
            return namedColumns(sampleOf(program, source, numSim, numSimPeriods), groups, draws, seed, threads);
        },
        py::arg("program"), py::arg("source"), py::arg("num_sim"), py::arg("num_sim_periods"),
        py::arg("income_groups"), py::arg("cohorts"), py::arg("draws"), py::arg("seed"), py::arg("threads"));
    // A survey panel's moments: ids (str per row), columns {key: float array
    // per row, NaN empty}, names {key: the frame's column name}.
    m.def(
        "panel_moments",
        [](const std::string& program, const std::vector<std::string>& ids, const py::dict& columns,
           const py::dict& names, bool incomeLevels, int incomeGroups, const std::vector<std::pair<int, int>>& cohorts,
           long long minCell, int draws, unsigned long long seed, int threads) {
            return panelColumns(program, ids, columns, names, incomeLevels, groupsOf(incomeGroups, cohorts), minCell,
                                draws, seed, threads);
        },
        py::arg("program"), py::arg("ids"), py::arg("columns"), py::arg("names"), py::arg("income_levels"),
        py::arg("income_groups"), py::arg("cohorts"), py::arg("min_cell"), py::arg("draws"), py::arg("seed"),
        py::arg("threads"));
    m.def(
        "moment_bootstrap",
        [](const std::string& program, const py::handle& source, int numSim, int numSimPeriods, int incomeGroups,
           const std::vector<std::pair<int, int>>& cohorts, int draws, unsigned long long seed, int threads) {
            const MomentGroups groups = groupsOf(incomeGroups, cohorts);
            return bootstrapColumns(sampleOf(program, source, numSim, numSimPeriods), groups, draws, seed, threads);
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
    // Bound directly, while the colour above goes through a lambda that makes a std::string of it.
    m.def("income_group_label", &figure::incomeGroupLabel, py::arg("group"), py::arg("groups"));
}

}  // namespace kestrune::python
