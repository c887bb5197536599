#include "formats/export/run_panels.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "base/paths.h"
#include "formats/whole_number.h"

namespace kestrune::exporter {

namespace {

using K = PanelKind;

// The first `count` values of a file of at least that many.
std::vector<double> values(const std::string& dir, const char* file, long long count) {
    const std::string path = joinPath(dir, file);
    Matrix m = loadMatrix(path);
    if (static_cast<long long>(m.data.size()) < count)
        throw FileError(path, "holds " + std::to_string(m.data.size()) + " values, the run has " +
                                  std::to_string(count));
    m.data.resize(static_cast<std::size_t>(count));
    return std::move(m.data);
}

// A panel: exactly (numSimPeriods + 1) x numSim values. One of another size
// is not this run's (a panel of more people read by its first values would
// give one person other people's periods).
std::vector<double> panelValues(const std::string& dir, const char* file, const RunPanels& r) {
    const std::string path = joinPath(dir, file);
    Matrix m = loadMatrix(path);
    const long long cells = (static_cast<long long>(r.numSimPeriods) + 1) * r.numSim;
    if (static_cast<long long>(m.data.size()) != cells)
        throw FileError(path, "holds " + std::to_string(m.data.size()) +
                                  " values; the run's simvec.fmt gives (numSimPeriods + 1) x numSim = " +
                                  std::to_string(r.numSimPeriods + 1) + " x " + std::to_string(r.numSim) + " = " +
                                  std::to_string(cells));
    return std::move(m.data);
}

const char* const kSampleFiles[] = {"simvec.fmt", "pisim96.fmt", "agesim96.fmt", "mstatsim.fmt", "healsimh.fmt",
                                    "healsimw.fmt"};

int wholeValue(const std::string& dir, double v, const char* what) {
    const std::optional<int> w = wholeNumber(v);
    if (!w || *w < 0)
        throw FileError(joinPath(dir, "simvec.fmt"), std::string(what) + " is not a whole number 0 or more");
    return *w;
}

}  // namespace

bool RunPanels::simulated(int i) const {
    const double s = at(mstatsim, 0, i);
    return s == 1 || s == 2;
}

bool RunPanels::written(const Panel& p, int t, int i) const {
    if (p.info->kind == K::Status) return true;
    return at(p.values, t, i) != p.info->missing && rowWritten(p, t, simulated(i));
}

bool RunPanels::rowWritten(const Panel& p, int t, bool simulatedPerson) const {
    return panelRowWritten(*p.info, t, numSimPeriods, simulatedPerson);
}

void RunPanels::fillUnwritten(double fill) {
    std::vector<char> simulatedPerson(numSim);
    for (int i = 0; i < numSim; ++i) simulatedPerson[i] = simulated(i);
    for (Panel& p : panels) {
        if (p.info->kind == K::Status) continue;  // written throughout
        const double marker = p.info->missing;
        for (int t = 0; t <= numSimPeriods; ++t) {
            const bool ofSimulated = rowWritten(p, t, true), ofOthers = rowWritten(p, t, false);
            double* row = p.values.data() + static_cast<std::size_t>(t) * numSim;
            for (int i = 0; i < numSim; ++i)
                if (row[i] == marker || !(simulatedPerson[i] ? ofSimulated : ofOthers)) row[i] = fill;
        }
    }
}

RowDescription describeRow(const RunPanels& run, int t, int i) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    const bool simulated = run.simulated(i);
    const bool woman = run.at(run.mstatsim, 0, i) == 2;
    const double firstAge = storedWhole(run.agesim96[i]);
    const Panel* mssim2 = nullptr;
    for (const Panel& p : run.panels)
        if (p.info->kind == K::Status) mssim2 = &p;
    RowDescription d;
    d.age = std::isfinite(firstAge) ? firstAge + t : kNone;
    d.sex = simulated ? (woman ? 1 : 0) : kNone;
    d.permanentIncome = run.pisim96[i];
    d.status = simulated && mssim2 ? run.at(mssim2->values, t, i) : run.at(run.mstatsim, t, i);
    d.health = simulated && d.status != 0 ? storedWhole(run.at(woman ? run.healsimw : run.healsimh, t, i))
                                          : kNone;
    return d;
}

std::vector<std::string> runFiles(const std::string& dir, const ModelDescription& model) {
    std::vector<std::string> files;
    for (const char* f : kSampleFiles) files.push_back(joinPath(dir, f));
    for (const PanelInfo& p : model.panels) files.push_back(joinPath(dir, p.file));
    return files;
}

RunPanels loadRunPanels(const std::string& dir, const ModelDescription& model) {
    RunPanels r;
    r.program = model.program;
    const std::vector<double> simvec = values(dir, "simvec.fmt", 2);
    r.numSim = wholeValue(dir, simvec[0], "numSim");
    r.numSimPeriods = wholeValue(dir, simvec[1], "numSimPeriods");
    r.pisim96 = values(dir, "pisim96.fmt", r.numSim);
    r.agesim96 = values(dir, "agesim96.fmt", r.numSim);
    r.mstatsim = panelValues(dir, "mstatsim.fmt", r);
    r.healsimh = panelValues(dir, "healsimh.fmt", r);
    r.healsimw = panelValues(dir, "healsimw.fmt", r);
    for (const PanelInfo& p : model.panels) r.panels.push_back({&p, panelValues(dir, p.file, r)});
    return r;
}

}  // namespace kestrune::exporter
