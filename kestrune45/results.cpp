#include "kestrune45/results.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "common/text_writer.h"
#if defined(KESTRUNE_PLAIN_FORMS)
#include "bench/k45/plain_forms.h"
#endif

namespace kestrune45 {

namespace {

using kestrune::TextBuffer;
using kestrune::TextWriter;

void writeLines(const std::string& path, const std::vector<double>& values, int width, int precision,
                const char* end) {
    TextWriter out(path);
    for (double v : values) {
        out.fixed(v, width, precision);
        out.text(end);
    }
    out.commit();
}

// qM.txt lists the ages fastest: g, h, then t.
std::vector<double> qByHealthThenAge(const Model& model) {
    std::vector<double> v;
    v.reserve(model.qM.size());
    for (int g = 0; g < kSexes; ++g)
        for (int h = 0; h < kHealthStates; ++h)
            for (int t = 0; t < kAges; ++t) v.push_back(model.qM[qIndex(g, t, h)]);
    return v;
}

void writeDecisionRules(const Model& model, const std::string& outputDir, const kestrune::Progress& progress) {
    // The file order in which they are opened; each line is "%22.20f \n".
    const char* names[5] = {"valueF.txt", "consumptionF.txt", "medicalF.txt", "outofpocketmedF.txt",
                            "savingsF.txt"};
    const std::vector<double>* tables[5] = {&model.valueF, &model.consumptionF, &model.medicalF,
                                            &model.outofpocketmedF, &model.savingsF};
    std::vector<std::unique_ptr<TextWriter>> files;
    for (const char* name : names) files.push_back(std::make_unique<TextWriter>(kestrune::joinPath(outputDir, name)));

    // One block is one (g, t, s, h) slice; blocks are formatted in parallel
    // and appended in storage order, which is the files' line order.
    constexpr std::size_t kBlock = static_cast<std::size_t>(kZetaNodes) * kAssetPoints * kXiNodes;
    constexpr std::size_t kBlocks = kRuleEntries / kBlock;
    const std::size_t batch = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    std::vector<std::array<TextBuffer, 5>> buffers(batch);
    for (std::size_t first = 0; first < kBlocks; first += batch) {
        const std::size_t count = std::min(batch, kBlocks - first);
#pragma omp parallel for schedule(dynamic, 1)
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t begin = (first + b) * kBlock;
            for (int f = 0; f < 5; ++f) {
                TextBuffer& buf = buffers[b][f];
                buf.clear();
                buf.reserve(kBlock * 32);
                const double* v = tables[f]->data() + begin;
                for (std::size_t j = 0; j < kBlock; ++j) {
                    buf.fixed(v[j], 22, 20);
                    buf.text(" \n");
                }
            }
        }
        for (std::size_t b = 0; b < count; ++b)
            for (int f = 0; f < 5; ++f) files[f]->append(buffers[b][f]);
        progress("kestrune45: decision rules written, %zu of %zu blocks\n", first + count, kBlocks);
    }
    for (auto& f : files) f->commit();
}

void writePanelText(const std::string& path, const RowView& rows, int numSim, int periods) {
    TextWriter out(path);
    for (int i = 0; i < numSim; ++i) {
        for (int t = 0; t < periods; ++t) {
            out.fixed(rows[t][i], 16, 4);
            out.put(' ');
        }
        out.put('\n');
    }
    out.commit();
}

void writeVectorLine(const std::string& path, const double* values, int n) {
    TextWriter out(path);
    for (int i = 0; i < n; ++i) {
        out.fixed(values[i], 16, 4);
        out.put(' ');
    }
    out.commit();
}

}  // namespace

void writeProfilesAndRules(const Model& model, const std::string& outputDir, const kestrune::Progress& progress) {
    writeLines(kestrune::joinPath(outputDir, "imcprof1.txt"), model.incomeProfile, 20, 8, "\n");
    writeLines(kestrune::joinPath(outputDir, "survivalPro1.txt"), model.survivalProfile, 20, 8, "\n");
    writeLines(kestrune::joinPath(outputDir, "profheal1.txt"), model.healthTransition, 20, 8, "\n");
    writeLines(kestrune::joinPath(outputDir, "muM.txt"), model.muM, 16, 4, " \n");
    writeLines(kestrune::joinPath(outputDir, "qM.txt"), qByHealthThenAge(model), 20, 8, "\n");
#if defined(KESTRUNE_PLAIN_FORMS)
    plain::writeDecisionRules(model, outputDir);  // the benchmark's fprintf form
    (void)progress;
#else
    writeDecisionRules(model, outputDir, progress);
#endif
}

void writeSimulationText(const SimulationPanels& p, const SimulationInputs& in, int numSim, int numSimPeriods,
                         const std::string& outputDir) {
    const int T = numSimPeriods, N = numSim;
    auto path = [&](const char* name) { return kestrune::joinPath(outputDir, name); };
    writePanelText(path("assetsimMat.txt"), p.asstsim.rows, N, T + 1);
    writePanelText(path("zetaindsimMat.txt"), p.ztaindxsim.rows, N, T + 1);
    writePanelText(path("consumptionsimMat.txt"), p.conssim.rows, N, T);
    writePanelText(path("totalmedexsimMat.txt"), p.totmedexsim.rows, N, T);
    writePanelText(path("oopmedexsimMat.txt"), p.oopmedexsim.rows, N, T);
    writePanelText(path("marstatsimMat.txt"), in.marstatsimMat, N, T);
    writeVectorLine(path("PI96.txt"), in.pisim96, N);
    writeVectorLine(path("age96.txt"), in.agesim96, N);
    writePanelText(path("healthsimhMat.txt"), in.healsimh, N, T);
    writePanelText(path("healthsimwMat.txt"), in.healsimw, N, T);
    writePanelText(path("PIMat.txt"), p.netIncomesim.rows, N, T);
}

}  // namespace kestrune45
