/*
 * Assembles the sample that moments are computed from, turning panels stored period by period into
 * vectors stored person by person. loadMomentSample reads the run's shape, the two per-person
 * vectors and the panels from a directory, then passes them to momentSampleOf, which can equally
 * take panels held in memory. familyFixedBySample answers a separate question from the model's
 * description alone: whether the panels it lists for a moment family are all marked as copied.
 */
#include "driver/moment_sample.h"

#include <cstddef>
#include <optional>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/sample_shape.h"
#include "formats/whole_number.h"

namespace kestrune {

namespace {

// A panel longer than the run needs passes here, whereas loadMomentSample insists on the exact
// size.
const Matrix& panelOf(const std::vector<NamedPanel>& panels, const std::string& file, std::size_t cells) {
    const Matrix& m = findPanel(panels, file);
    if (m.data.size() < cells)
        throw InputError("moments: " + file + " holds " + std::to_string(m.data.size()) + " values, the run has " +
                         std::to_string(cells));
    return m;
}

void needValues(const Matrix& m, std::size_t count, const char* what) {
    if (m.data.size() < count)
        throw InputError(std::string("moments: ") + what + " holds " + std::to_string(m.data.size()) +
                         " values, the run has " + std::to_string(count) + " people");
}

// Lists the panel files to load. A name from the medical or floor lists that is already present is
// skipped, so a panel that serves two purposes, such as out-of-pocket costs that are also part of
// the total, is loaded once.
std::vector<std::string> filesRead(const MomentPanelFiles& f) {
    std::vector<std::string> files = {f.status, f.wealth, f.consumption, f.oopMedical};
    for (const auto* list : {&f.totalMedical, &f.floorPayments})
        for (const std::string& name : *list) {
            bool known = false;
            for (const std::string& k : files) known = known || k == name;
            if (!known) files.push_back(name);
        }
    return files;
}

}  // namespace

MomentSample momentSampleOf(int numSim, int numSimPeriods, const Matrix& pisim96, const Matrix& agesim96,
                            const std::vector<NamedPanel>& panels, const MomentPanelFiles& files) {
    // A panel has one row more than numSimPeriods, since row 0 holds the starting period: 3 people
    // and 2 periods make 9 cells.
    const std::size_t n = static_cast<std::size_t>(numSim), cells = static_cast<std::size_t>(numSimPeriods + 1) * n;
    needValues(pisim96, n, "pisim96");
    needValues(agesim96, n, "agesim96");
    // The lengths of all panels are checked before the loop below, which indexes them without
    // bounds checks.
    const Matrix& status = panelOf(panels, files.status, cells);
    const Matrix& wealth = panelOf(panels, files.wealth, cells);
    const Matrix& consumption = panelOf(panels, files.consumption, cells);
    const Matrix& oop = panelOf(panels, files.oopMedical, cells);
    std::vector<const Matrix*> total, floor;
    for (const std::string& f : files.totalMedical) total.push_back(&panelOf(panels, f, cells));
    for (const std::string& f : files.floorPayments) floor.push_back(&panelOf(panels, f, cells));

    MomentSample s;
    s.wealthName = files.wealthName;
    s.numPeriods = numSimPeriods;
    // The rows read run from firstRow to firstRow + numSimPeriods - 1. With numSimPeriods + 1 rows
    // in a panel, firstRow has to be 0 or 1 to stay inside it.
    s.firstRow = files.firstRow;
    const std::size_t periods = static_cast<std::size_t>(numSimPeriods), personPeriods = n * periods;
    s.permanentIncome.assign(pisim96.data.begin(), pisim96.data.begin() + static_cast<std::ptrdiff_t>(n));
    s.firstAge.resize(n);
    s.simulated.resize(n);
    for (auto* v : {&s.alive, &s.onFloor}) v->resize(personPeriods);
    for (auto* v : {&s.wealth, &s.consumption, &s.oopMedical, &s.totalMedical}) v->resize(personPeriods);
    for (std::size_t i = 0; i < n; ++i) {
        // The first age that is not whole ends the assembly, even if that person's status would
        // leave them out of the simulated ones.
        const std::optional<int> age = wholeNumber(agesim96.data[i]);
        if (!age)
            throw InputError("moments: agesim96 of individual " + std::to_string(i) + " is " +
                             shortNumber(agesim96.data[i]) + ", not a whole age");
        s.firstAge[i] = *age;
        // Row 0 alone decides this, whatever firstRow is. Only a starting status of 1 or 2 counts
        // as simulated, while alive below takes any status other than 0.
        s.simulated[i] = status.data[i] == 1 || status.data[i] == 2;
        for (std::size_t k = 0; k < periods; ++k) {
            // The source index runs over people within a period, the target index over periods
            // within a person. With 3 people, 2 periods and firstRow = 1, person 2 at k = 0 is
            // read from element 5 and stored at element 4.
            const std::size_t at = (files.firstRow + k) * n + i, j = i * periods + k;
            s.alive[j] = status.data[at] != 0;
            s.wealth[j] = wealth.data[at];
            s.consumption[j] = consumption.data[at];
            s.oopMedical[j] = oop.data[at];
            // The total is the sum over its panels, so an empty list gives 0.
            double sum = 0;
            for (const Matrix* m : total) sum += m->data[at];
            s.totalMedical[j] = sum;
            // One positive payment in one of the floor panels is enough; an empty list leaves this
            // false.
            bool onFloor = false;
            for (const Matrix* m : floor) onFloor = onFloor || m->data[at] > 0;
            s.onFloor[j] = onFloor;
        }
    }
    return s;
}

MomentSample loadMomentSample(const std::string& iofilesDir, const ModelDescription& model,
                              const MomentPanelFiles& files) {
    const SampleShape shape = readSampleShape(model, iofilesDir);
    const int numSim = shape.numSim, numSimPeriods = shape.numSimPeriods;
    const long long n = numSim, cells = shape.cells();
    // Loads a per-person input, whose file name the model's description gives for the stem. The
    // length is checked here, ahead of the similar check in momentSampleOf, so that the error can
    // name the path.
    auto vector = [&](const char* stem) {
        const std::string path = joinPath(iofilesDir, describedInputFile(model, stem).file);
        Matrix m = loadMatrix(path);
        if (static_cast<long long>(m.data.size()) < n)
            throw FileError(path, "holds " + std::to_string(m.data.size()) + " values; the run has numSim = " +
                                      std::to_string(n) + " people");
        return m;
    };
    const Matrix pisim96 = vector("pisim96"), agesim96 = vector("agesim96");
    std::vector<NamedPanel> panels;
    for (const std::string& file : filesRead(files)) {
        const std::string path = joinPath(iofilesDir, file);
        Matrix m = loadMatrix(path);
        // The size must match exactly: a panel with another number of people would have a
        // different row length, and its cells would be attributed to the wrong person and period.
        if (static_cast<long long>(m.data.size()) != cells)
            throw FileError(path, "holds " + std::to_string(m.rows) + " x " + std::to_string(m.cols) + " = " +
                                      std::to_string(m.data.size()) +
                                      " values; a panel of this run holds (numSimPeriods + 1) x numSim = " +
                                      std::to_string(numSimPeriods + 1) + " x " + std::to_string(n) + " = " +
                                      std::to_string(cells));
        // The panel is stored under its bare file name, without the directory, because
        // momentSampleOf looks it up by that name.
        panels.push_back({file, std::move(m)});
    }
    return momentSampleOf(numSim, numSimPeriods, pisim96, agesim96, panels, files);
}

bool familyFixedBySample(MomentFamily family, const MomentPanelFiles& files, const ModelDescription& description) {
    // A panel that the description does not list counts as not copied, so a family that reads one
    // is reported as not fixed.
    auto copied = [&description](const std::string& panel) {
        for (const PanelDescription& p : description.panels)
            if (panel == p.file) return p.copiedFrom != nullptr;
        return false;
    };
    // The status panel is on the list for each family, so if it is not copied the answer is false
    // whichever family is asked about. For kShareAlive it is the only panel that counts.
    std::vector<std::string> read = {files.status};
    switch (family) {
        case kShareAlive: break;
        case kMedianWealth:
        case kMeanWealth: read.push_back(files.wealth); break;
        case kMeanConsumption: read.push_back(files.consumption); break;
        case kMeanOopMedical: read.push_back(files.oopMedical); break;
        case kMeanTotalMedical:
            if (!files.totalMedicalDrawn) read.insert(read.end(), files.totalMedical.begin(), files.totalMedical.end());
            break;
        case kShareOnFloor: read.insert(read.end(), files.floorPayments.begin(), files.floorPayments.end()); break;
    }
    for (const std::string& panel : read)
        if (!copied(panel)) return false;
    return true;
}

}  // namespace kestrune
