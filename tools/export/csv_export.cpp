/*
 * Builds the table as text in one string: a header, then for each person a row per period from 0
 * to numSimPeriods inclusive. The text goes to the sink after any person that brings it above 1
 * MiB, and what is left goes at the end, so even a run without people delivers its header. A field
 * without a value stays empty between its commas, which keeps the columns aligned.
 */
#include <charconv>
#include <cmath>

#include "tools/export/panel_export.h"

namespace kestrune::exporter {

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same double,
// whatever the locale.
void put(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void writeCsv(const RunPanels& run, const std::function<void(const std::string&)>& sink) {
    std::string out = "id,period,age,sex,permanentIncome,status,health";
    const Panel* mssim2 = nullptr;
    for (const Panel& p : run.panels) {
        out += ',';
        out += p.info->column;
        if (p.info->kind == PanelKind::Status) mssim2 = &p;
    }
    out += '\n';
    for (int i = 0; i < run.numSim; ++i) {
        const bool simulated = run.simulated(i);
        const bool woman = run.at(run.mstatsim, 0, i) == 2;
        // The offset absorbs rounding noise: 29.99999 becomes 30.00009 and floors to 30, not 29.
        const double firstAge = std::floor(run.agesim96[i] + 0.0001);
        for (int t = 0; t <= run.numSimPeriods; ++t) {
            out += std::to_string(i);
            out += ',';
            out += std::to_string(t);
            out += ',';
            if (std::isfinite(firstAge)) put(out, firstAge + t);
            out += ',';
            if (simulated) out += woman ? '1' : '0';
            out += ',';
            put(out, run.pisim96[i]);
            out += ',';
            // The status as the simulation used it, or as given for people it does not simulate.
            const double status = simulated && mssim2 ? run.at(mssim2->values, t, i) : run.at(run.mstatsim, t, i);
            put(out, status);
            out += ',';
            if (simulated && status != 0) put(out, std::floor(run.at(woman ? run.healsimw : run.healsimh, t, i) + 0.0001));
            for (const Panel& p : run.panels) {
                out += ',';
                if (run.written(p, t, i)) put(out, run.at(p.values, t, i));
            }
            out += '\n';
        }
        if (out.size() > (1u << 20)) {
            sink(out);
            out.clear();
        }
    }
    sink(out);
}

}  // namespace kestrune::exporter
