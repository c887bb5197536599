/*
 * Formats the model's tables and the simulated histories as fixed-width text. Small tables go
 * through three helpers that open a file, write it front to back and commit it. The decision rules
 * are much larger, so their five files are opened together, formatted in chunks by writeChunks and
 * committed only once the failure and cancellation checks have passed. Line order comes from
 * storage order, except for qM and the panels, whose indices are rearranged for the file.
 */
#include "kestrune45/results.h"

#include <memory>
#include <span>
#include <vector>

#include "formats/chunk_writer.h"
#include "formats/text_writer.h"
#include "kestrune45/description.h"

namespace kestrune45 {

namespace {

using kestrune::TextBuffer;
using kestrune::TextWriter;

// One value per line in the order the span holds them, so a caller wanting another order must pass
// a rearranged copy. The terminator is a parameter because muM.txt has a space before its newline
// and the other profile files do not.
void writeLines(const kestrune::RunOutput& output, const char* name, std::span<const double> values, int width,
                int precision, const char* end) {
    const auto file = output.text(name);
    TextWriter& out = *file;
    for (double v : values) {
        out.fixed(v, width, precision);
        out.text(end);
    }
    out.commit();
}

// qM.txt lists the ages fastest: g, h, then t.
std::vector<double> qByHealthThenAge(const Model& model) {
    // A new vector is built because the file's order differs from the table's (g, t, h); the
    // caller's temporary lives until writeLines returns.
    std::vector<double> v;
    v.reserve(model.qM.size());
    for (int g = 0; g < kSexes; ++g)
        for (int h = 0; h < kHealthStates; ++h)
            for (int t = 0; t < kAges; ++t) v.push_back(model.qM(g, t, h));
    return v;
}

}  // namespace

void writeDecisionRules(const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report) {
    // The file order in which they are opened; each line is "%22.20f \n".
    const char* names[5] = {textOutput("valueF.txt"), textOutput("consumptionF.txt"), textOutput("medicalF.txt"),
                            textOutput("outofpocketmedF.txt"), textOutput("savingsF.txt")};
    // Must stay parallel to names: the chunk number modulo 5 picks both the table here and the
    // file in order.
    const RuleTable* tables[5] = {&model.valueF, &model.consumptionF, &model.medicalF,
                                            &model.outofpocketmedF, &model.savingsF};
    std::vector<std::unique_ptr<TextWriter>> files;
    for (const char* name : names) files.push_back(output.text(name));
    // The writers remain owned by files; these are borrowed pointers in the form writeChunks
    // takes.
    TextWriter* const order[5] = {files[0].get(), files[1].get(), files[2].get(), files[3].get(), files[4].get()};

    // A chunk is one (g, t, s, h) slice of one table, in the order (slice,
    // file): each file takes its chunks in that order, which is its line order.
    constexpr std::size_t kFiles = 5;
    // Number of values that share one (g, t, s, h), that is, the extent of the three remaining
    // indices.
    constexpr std::size_t kSlice = RuleTable::stride(3);
    constexpr std::size_t kSlices = RuleTable::size() / kSlice;
    kestrune::writeChunks(
        order, kSlices * kFiles,
        [&](std::size_t chunk, TextBuffer& buf) {
            // A value such as 0.5 fills the 22 columns and the ending adds 2, giving 24; a minus
            // sign or a second integer digit makes it 25. The figure is a capacity estimate, not a
            // limit on line length.
            buf.reserve(kSlice * 26);  // most lines take 24 or 25 chars
            // Chunk 7, for instance, is table 2 (medicalF) at slice 1, so it starts kSlice values
            // into that table. The division has to come before the multiplication, as it drops the
            // file part of the chunk number.
            const double* v = tables[chunk % kFiles]->data() + chunk / kFiles * kSlice;
            for (std::size_t j = 0; j < kSlice; ++j) {
                buf.fixed(v[j], 22, 20);
                buf.text(" \n");
            }
        },
        [&](std::size_t formatted, std::size_t) {
            // Progress counts whole slices over all five files: 12 formatted chunks are reported
            // as 2 slices.
            report.progress("writing decision rules", static_cast<long long>(formatted / kFiles),
                            static_cast<long long>(kSlices), "kestrune45: decision rules formatted, %zu of %zu slices\n",
                            formatted / kFiles, kSlices);
        },
        report.cancelFlag());
    // Both checks stand before the commits, so a failed or cancelled run leaves this function by
    // an exception with none of the five files committed.
    report.rethrowIfFailed();
    report.throwIfCancelled();
    for (auto& f : files) f->commit();
}

namespace {

// Transposes on the way out: rows holds one array per period, while the file has one line per
// individual. Each value takes at least 17 characters with its space, so 3 periods give a line of
// 51 characters and the newline. Requires at least periods row pointers, each to numSim values.
void writePanelText(const kestrune::RunOutput& output, const char* name, const double* const* rows, int numSim,
                    int periods) {
    const auto file = output.text(name);
    TextWriter& out = *file;
    for (int i = 0; i < numSim; ++i) {
        for (int t = 0; t < periods; ++t) {
            out.fixed(rows[t][i], 16, 4);
            out.put(' ');
        }
        out.put('\n');
    }
    out.commit();
}

// All n values go on a single line that ends in a space, with no newline after it.
void writeVectorLine(const kestrune::RunOutput& output, const char* name, const double* values, int n) {
    const auto file = output.text(name);
    TextWriter& out = *file;
    for (int i = 0; i < n; ++i) {
        out.fixed(values[i], 16, 4);
        out.put(' ');
    }
    out.commit();
}

}  // namespace

void writeProfiles(const Model& model, const kestrune::RunOutput& output) {
    writeLines(output, textOutput("imcprof1.txt"), model.incomeProfile, 20, 8, "\n");
    // These tables are written in storage order, so a change to a table's index order in the model
    // also changes the lines of its file.
    writeLines(output, textOutput("survivalPro1.txt"), model.survivalProfile, 20, 8, "\n");
    writeLines(output, textOutput("profheal1.txt"), model.healthTransition, 20, 8, "\n");
    writeLines(output, textOutput("muM.txt"), model.muM, 16, 4, " \n");
    writeLines(output, textOutput("qM.txt"), qByHealthThenAge(model), 20, 8, "\n");
}

void writeSimulationText(const SimulationPanels& p, const SimulationInputs& in, int numSim, int numSimPeriods,
                         const kestrune::RunOutput& output) {
    const int T = numSimPeriods, N = numSim;
    // Assets and the zeta index are states with a value at the start of each period and one after
    // the last, hence T + 1 columns; the flows below have T.
    writePanelText(output, textOutput("assetsimMat.txt"), p.asstsim.rows(), N, T + 1);
    writePanelText(output, textOutput("zetaindsimMat.txt"), p.ztaindxsim.rows(), N, T + 1);
    writePanelText(output, textOutput("consumptionsimMat.txt"), p.conssim.rows(), N, T);
    writePanelText(output, textOutput("totalmedexsimMat.txt"), p.totmedexsim.rows(), N, T);
    writePanelText(output, textOutput("oopmedexsimMat.txt"), p.oopmedexsim.rows(), N, T);
    // Taken from the input view rather than the panels: these are the statuses after
    // prepareStatuses has worked on them.
    writePanelText(output, textOutput("marstatsimMat.txt"), in.marstatsimMat.data(), N, T);
    writeVectorLine(output, textOutput("PI96.txt"), in.pisim96, N);
    writeVectorLine(output, textOutput("age96.txt"), in.agesim96, N);
    writePanelText(output, textOutput("healthsimhMat.txt"), in.healsimh.data(), N, T);
    writePanelText(output, textOutput("healthsimwMat.txt"), in.healsimw.data(), N, T);
    writePanelText(output, textOutput("PIMat.txt"), p.netIncomesim.rows(), N, T);
}

}  // namespace kestrune45
