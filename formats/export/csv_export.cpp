/*
 * Writes a run's panels as one CSV table. Rows gather in a string that goes to the sink in pieces;
 * describeRow supplies the person's columns and run.written decides which panel cells get a
 * number.
 */
#include <cmath>

#include "formats/csv_writer.h"
#include "formats/export/panel_export.h"

namespace kestrune::exporter {

void writeCsv(const RunPanels& run, const std::function<void(const std::string&)>& sink) {
    std::string out = "id,period,age,sex,permanentIncome,status,health";
    for (const Panel& p : run.panels) {
        out += ',';
        out += p.info->column;
    }
    out += '\n';
    auto field = [&](double v) {  // an empty field where the table has no value
        out += ',';
        appendCsvNumber(out, v);
    };
    for (int i = 0; i < run.numSim; ++i) {
        // Period 0 is a row too: 10 people over 3 periods give 40 rows.
        for (int t = 0; t <= run.numSimPeriods; ++t) {
            out += std::to_string(i);
            out += ',';
            out += std::to_string(t);
            const RowDescription d = describeRow(run, t, i);
            field(d.age);
            field(d.sex);
            field(d.permanentIncome);
            field(d.status);
            field(d.health);
            for (const Panel& p : run.panels) {
                out += ',';
                if (run.written(p, t, i)) appendCsvNumber(out, run.at(p.values, t, i));
            }
            out += '\n';
        }
        // Tested between people, so that a piece never ends inside a person's rows.
        if (out.size() > (1u << 20)) {
            sink(out);
            out.clear();
        }
    }
    // This piece is empty when the last person's rows have just been handed over.
    sink(out);
}

}  // namespace kestrune::exporter
