/*
 * Loads a finished run's files into RunPanels and tells which of its cells hold a value.
 * loadRunPanels reads the sample's shape first, because the sizes of the other files are checked
 * against it. A panel is stored period by period, with person i of period t at t * numSim + i.
 * fillUnwritten overwrites the cells without a value in place, and describeRow derives the columns
 * that describe a person in a period.
 */
#include "formats/export/run_panels.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "base/paths.h"
#include "formats/sample_shape.h"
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
    // A longer file is cut: of 12 values for 10 people the first 10 stay. panelValues below
    // refuses such a file.
    m.data.resize(static_cast<std::size_t>(count));
    // m.data is a member, which a plain return would copy.
    return std::move(m.data);
}

// A panel: exactly (numSimPeriods + 1) x numSim values. One of another size
// is not this run's (a panel of more people read by its first values would
// give one person other people's periods).
std::vector<double> panelValues(const std::string& dir, const char* file, const RunPanels& r, const char* sizeFile) {
    const std::string path = joinPath(dir, file);
    Matrix m = loadMatrix(path);
    // Widened before the product, so that it is not computed in int. 3 periods and 10 people need
    // 4 x 10 = 40 values.
    const long long cells = (static_cast<long long>(r.numSimPeriods) + 1) * r.numSim;
    if (static_cast<long long>(m.data.size()) != cells)
        throw FileError(path, "holds " + std::to_string(m.data.size()) + " values; the run's " + sizeFile +
                                  " gives (numSimPeriods + 1) x numSim = " +
                                  std::to_string(r.numSimPeriods + 1) + " x " + std::to_string(r.numSim) + " = " +
                                  std::to_string(cells));
    return std::move(m.data);
}

// The sample's files read beside its size and the panels: the people's
// vectors, then their status and health histories.
const char* const kSampleStems[] = {"pisim96", "agesim96", "mstatsim", "healsimh", "healsimw"};

}  // namespace

// Period 0 decides for the whole run: a person who starts with another code than 1 or 2 counts as
// not simulated in later periods too.
bool RunPanels::simulated(int i) const {
    const double s = at(mstatsim, 0, i);
    return s == 1 || s == 2;
}

// A status cell counts as written whatever it holds. Elsewhere the value must differ from the
// marker and the row must be one written for this sort of person. A NaN marker differs from every
// value, so then the row alone decides.
bool RunPanels::written(const Panel& p, int t, int i) const {
    if (p.info->kind == K::Status) return true;
    return at(p.values, t, i) != p.info->missing && rowWritten(p, t, simulated(i));
}

bool RunPanels::rowWritten(const Panel& p, int t, bool simulatedPerson) const {
    return panelRowWritten(*p.info, t, numSimPeriods, simulatedPerson);
}

// Applies the same rule as written(), so the two must change together. Afterwards written() takes
// a replaced marker in a written row for a value, unless fill equals the marker.
void RunPanels::fillUnwritten(double fill) {
    std::vector<char> simulatedPerson(numSim);
    for (int i = 0; i < numSim; ++i) simulatedPerson[i] = simulated(i);
    for (Panel& p : panels) {
        if (p.info->kind == K::Status) continue;  // written throughout
        const double marker = p.info->missing;
        for (int t = 0; t <= numSimPeriods; ++t) {
            // Within a row the answer depends on the person just through the flag, so two calls
            // serve all numSim cells.
            const bool ofSimulated = rowWritten(p, t, true), ofOthers = rowWritten(p, t, false);
            double* row = p.values.data() + static_cast<std::size_t>(t) * numSim;
            for (int i = 0; i < numSim; ++i)
                if (row[i] == marker || !(simulatedPerson[i] ? ofSimulated : ofOthers)) row[i] = fill;
        }
    }
}

// NaN stands for no value, which the CSV shows as an empty field. Sex and health are given for
// simulated people; age, income and status do not need that.
RowDescription describeRow(const RunPanels& run, int t, int i) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    const bool simulated = run.simulated(i);
    // The code of period 0 also gives the sex, 1 for a man and 2 for a woman, and so picks the
    // health history read below.
    const bool woman = run.at(run.mstatsim, 0, i) == 2;
    const double firstAge = storedWhole(run.agesim96[i]);
    // Stays null if the model has no status panel; the status then comes from mstatsim, as it does
    // for people who are not simulated.
    const Panel* mssim2 = nullptr;
    for (const Panel& p : run.panels)
        if (p.info->kind == K::Status) mssim2 = &p;
    RowDescription d;
    // One year a period: a first age of 70 gives 73 at t = 3.
    d.age = std::isfinite(firstAge) ? firstAge + t : kNone;
    d.sex = simulated ? (woman ? 1 : 0) : kNone;
    d.permanentIncome = run.pisim96[i];
    d.status = simulated && mssim2 ? run.at(mssim2->values, t, i) : run.at(run.mstatsim, t, i);
    // Status 0 in this period leaves health without a value.
    d.health = simulated && d.status != 0 ? storedWhole(run.at(woman ? run.healsimw : run.healsimh, t, i))
                                          : kNone;
    return d;
}

// Uses the same lookups as loadRunPanels, so a file added to one belongs in the other.
std::vector<std::string> runFiles(const std::string& dir, const ModelDescription& model) {
    std::vector<std::string> files;
    files.push_back(joinPath(dir, sampleShapeFile(model).file));
    for (const char* stem : kSampleStems) files.push_back(joinPath(dir, describedInputFile(model, stem).file));
    for (const PanelInfo& p : model.panels) files.push_back(joinPath(dir, p.file));
    return files;
}

RunPanels loadRunPanels(const std::string& dir, const ModelDescription& model) {
    RunPanels r;
    r.program = model.program;
    const char* sizeFile = sampleShapeFile(model).file;
    const SampleShape shape = readSampleShape(model, dir);
    r.numSim = shape.numSim;
    r.numSimPeriods = shape.numSimPeriods;
    auto file = [&](const char* stem) { return describedInputFile(model, stem).file; };
    // The stems are taken by position from here on, so the order of kSampleStems must not change.
    r.pisim96 = values(dir, file(kSampleStems[0]), r.numSim);
    r.agesim96 = values(dir, file(kSampleStems[1]), r.numSim);
    r.mstatsim = panelValues(dir, file(kSampleStems[2]), r, sizeFile);
    r.healsimh = panelValues(dir, file(kSampleStems[3]), r, sizeFile);
    r.healsimw = panelValues(dir, file(kSampleStems[4]), r, sizeFile);
    // The panel keeps a pointer into model.panels, so model must outlive the returned RunPanels,
    // and its panels must not be moved or resized meanwhile.
    for (const PanelInfo& p : model.panels) r.panels.push_back({&p, panelValues(dir, p.file, r, sizeFile)});
    return r;
}

}  // namespace kestrune::exporter
