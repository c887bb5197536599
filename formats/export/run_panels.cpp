#include "formats/export/run_panels.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "base/paths.h"

namespace kestrune::exporter {

namespace {

using K = PanelKind;

const std::vector<PanelInfo> kPanels45 = {
    {"asstsim.fmt", "asstsim", K::Amount, "assets at the start of the period"},
    {"cohsim.fmt", "cohsim", K::Amount, "cash on hand after any floor transfer"},
    {"netIncomesim.fmt", "netIncomesim", K::Amount, "after-tax income"},
    {"ztaindxsim.fmt", "ztaindxsim", K::Index, "node of the persistent medical shock"},
    {"xiindxsim.fmt", "xiindxsim", K::Index, "node of the transitory medical shock"},
    {"ztasim.fmt", "ztasim", K::Shock, "value of the persistent medical shock"},
    {"xisim.fmt", "xisim", K::Shock, "value of the transitory medical shock"},
    {"totmedexsim.fmt", "totmedexsim", K::Amount, "total medical spending"},
    {"oopmedexsim.fmt", "oopmedexsim", K::Amount, "medical spending paid by the person"},
    {"Medicaidsim.fmt", "Medicaidsim", K::Amount, "medical spending paid by the floor program"},
    {"conssim.fmt", "conssim", K::Amount, "consumption"},
    {"beqsim.fmt", "beqsim", K::Amount, "bequest (periods of death)"},
    {"mssim2.fmt", "mssim2", K::Status, "marital status as simulated"},
    {"_qsim.fmt", "qsim", K::Share, "out-of-pocket share of medical goods"},
    {"_musim.fmt", "musim", K::Need, "medical need"},
    {"transfersim.fmt", "transfersim", K::Amount, "floor transfer"},
};

const std::vector<PanelInfo> kPanels20 = {
    {"cohsim.fmt", "cohsim", K::Amount, "cash on hand after medical costs and any floor transfer"},
    {"asstsim.fmt", "asstsim", K::Amount, "savings brought into the period"},
    {"netIncomesim.fmt", "netIncomesim", K::Amount, "after-tax income, return on savings included"},
    {"ztasim.fmt", "ztasim", K::Shock, "value of the persistent medical shock"},
    {"ztaindexsim.fmt", "ztaindexsim", K::Index, "node of the persistent medical shock"},
    {"xisim.fmt", "xisim", K::Shock, "value of the transitory medical shock"},
    {"xiindexsim.fmt", "xiindexsim", K::Index, "node of the transitory medical shock"},
    {"Medicaidsim.fmt", "Medicaidsim", K::Amount, "medical costs not paid by the person"},
    {"medexsim.fmt", "medexsim", K::Amount, "medical costs paid by the person"},
    {"conssim.fmt", "conssim", K::Amount, "consumption"},
    {"beqsim.fmt", "beqsim", K::Amount, "bequest (periods of death)"},
    {"mssim2.fmt", "mssim2", K::Status, "marital status as simulated"},
    {"transfersim.fmt", "transfersim", K::Amount, "public transfer"},
};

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
    const double w = std::floor(v + 0.0001);
    if (!(w >= 0 && w <= std::numeric_limits<int>::max()))
        throw FileError(joinPath(dir, "simvec.fmt"), std::string(what) + " is not a whole number 0 or more");
    return static_cast<int>(w);
}

bool isOneOf(const char* column, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(column, n) == 0) return true;
    return false;
}

}  // namespace

const std::vector<PanelInfo>& panelsOf(const std::string& program) {
    return program == "kestrune45" ? kPanels45 : kPanels20;
}

double missingValue(PanelKind kind) {
    switch (kind) {
        case K::Amount:
        case K::Shock: return kMissingAmount;
        case K::Index:
        case K::Need:
        case K::Share: return kMissingIndex;
        case K::Status: break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

const char* unitsOf(PanelKind kind) {
    switch (kind) {
        case K::Amount: return "dollars per year (stocks: dollars)";
        case K::Shock: return "node value of the standardised shock";
        case K::Index: return "node index, 0 to 7";
        case K::Need: return "utility weight of medical goods";
        case K::Share: return "share of the cost of medical goods paid by the person, 0 to 1";
        case K::Status: return "0 dead, 1 man, 2 woman, 3 not modelled";
    }
    return "";
}

bool RunPanels::simulated(int i) const {
    const double s = at(mstatsim, 0, i);
    return s == 1 || s == 2;
}

bool RunPanels::written(const Panel& p, int t, int i) const {
    if (p.info->kind == K::Status) return true;
    return at(p.values, t, i) != missingValue(p.info->kind) && rowWritten(p, t, simulated(i));
}

bool RunPanels::rowWritten(const Panel& p, int t, bool simulatedPerson) const {
    if (p.info->kind == K::Status) return true;
    if (t == numSimPeriods && !simulatedPerson) return false;
    if (program == "kestrune45")
        return t < numSimPeriods || isOneOf(p.info->column, {"asstsim", "ztaindxsim", "ztasim"});
    return t > 0 ||
           !isOneOf(p.info->column, {"asstsim", "netIncomesim", "medexsim", "Medicaidsim", "transfersim", "beqsim"});
}

void RunPanels::fillUnwritten(double fill) {
    std::vector<char> simulatedPerson(numSim);
    for (int i = 0; i < numSim; ++i) simulatedPerson[i] = simulated(i);
    for (Panel& p : panels) {
        if (p.info->kind == K::Status) continue;  // written throughout
        const double marker = missingValue(p.info->kind);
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
    const double firstAge = std::floor(run.agesim96[i] + 0.0001);
    const Panel* mssim2 = nullptr;
    for (const Panel& p : run.panels)
        if (p.info->kind == K::Status) mssim2 = &p;
    RowDescription d;
    d.age = std::isfinite(firstAge) ? firstAge + t : kNone;
    d.sex = simulated ? (woman ? 1 : 0) : kNone;
    d.permanentIncome = run.pisim96[i];
    d.status = simulated && mssim2 ? run.at(mssim2->values, t, i) : run.at(run.mstatsim, t, i);
    d.health = simulated && d.status != 0 ? std::floor(run.at(woman ? run.healsimw : run.healsimh, t, i) + 0.0001)
                                          : kNone;
    return d;
}

std::string runProgram(const std::string& dir) {
    namespace fs = std::filesystem;
    const bool k45 = fs::exists(joinPath(dir, "_musim.fmt")), k20 = fs::exists(joinPath(dir, "medexsim.fmt"));
    if (k45 == k20)
        throw FileError(dir, k45 ? "holds the panels of both programs (_musim.fmt and medexsim.fmt)"
                                 : "holds no finished run (neither _musim.fmt nor medexsim.fmt)");
    return k45 ? "kestrune45" : "kestrune20";
}

std::vector<std::string> runFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const char* f : kSampleFiles) files.push_back(joinPath(dir, f));
    for (const PanelInfo& p : panelsOf(runProgram(dir))) files.push_back(joinPath(dir, p.file));
    return files;
}

RunPanels loadRunPanels(const std::string& dir) {
    RunPanels r;
    r.program = runProgram(dir);
    const std::vector<double> simvec = values(dir, "simvec.fmt", 2);
    r.numSim = wholeValue(dir, simvec[0], "numSim");
    r.numSimPeriods = wholeValue(dir, simvec[1], "numSimPeriods");
    r.pisim96 = values(dir, "pisim96.fmt", r.numSim);
    r.agesim96 = values(dir, "agesim96.fmt", r.numSim);
    r.mstatsim = panelValues(dir, "mstatsim.fmt", r);
    r.healsimh = panelValues(dir, "healsimh.fmt", r);
    r.healsimw = panelValues(dir, "healsimw.fmt", r);
    for (const PanelInfo& p : panelsOf(r.program)) r.panels.push_back({&p, panelValues(dir, p.file, r)});
    return r;
}

}  // namespace kestrune::exporter
