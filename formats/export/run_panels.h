// The simulated panels of a finished run of either program, with the sample
// they belong to and what each panel's values mean.
#pragma once

#include <string>
#include <vector>

#include "formats/model_description.h"

namespace kestrune::exporter {

// A panel as the program's description gives it: its file, column, kind,
// meaning, the rows the program writes and its missing-value marker.
using PanelInfo = PanelDescription;

struct Panel {
    const PanelInfo* info;
    std::vector<double> values;  // (numSimPeriods + 1) x numSim, row-major: [period][individual]
};

struct RunPanels {
    std::string program;
    int numSim = 0;
    int numSimPeriods = 0;
    std::vector<double> pisim96, agesim96;
    std::vector<double> mstatsim, healsimh, healsimw;  // input panels
    std::vector<Panel> panels;

    double at(const std::vector<double>& panel, int t, int i) const {
        return panel[static_cast<std::size_t>(t) * numSim + i];
    }
    // Whether the model simulates individual i (period-0 status 1 or 2).
    bool simulated(int i) const;
    // Whether the program writes panel entry (t, i): false for the markers
    // and for entries it leaves at the zero they start with (kestrune45's
    // last row but for assets and the persistent shock, kestrune20's row 0
    // of the flows, the last row of people not simulated).
    bool written(const Panel& p, int t, int i) const;
    // The rule of written() for a whole row, markers aside: whether the
    // program writes row t of panel p for a person it simulates or not.
    bool rowWritten(const Panel& p, int t, bool simulatedPerson) const;
    // Every panel entry written() is false for set to `fill`, in place.
    void fillUnwritten(double fill);
};

// The descriptive columns of row (t, i) of the tidy table, NaN where it has
// none: the age in the period; sex 0 man, 1 woman (from the period-0 status)
// for the people the model simulates; the permanent-income rank; the status
// as the simulation used it (as given for people it does not simulate); the
// health of a simulated person's living period. The CSV and the Python
// package's panel_frame both take them from here.
struct RowDescription {
    double age, sex, permanentIncome, status, health;
};
RowDescription describeRow(const RunPanels& run, int t, int i);

// Every file loadRunPanels reads from dir, joined to it.
std::vector<std::string> runFiles(const std::string& dir, const ModelDescription& model);

// Reads simvec.fmt, the sample and every panel of `model`'s run in dir (the
// program whose run it is: shell/model_registry.h's runOwner). Throws
// FileError naming the file, also for a panel (simulated or of the sample)
// that does not hold exactly (numSimPeriods + 1) x numSim values and for
// pisim96.fmt or agesim96.fmt with fewer than numSim.
RunPanels loadRunPanels(const std::string& dir, const ModelDescription& model);

}  // namespace kestrune::exporter
