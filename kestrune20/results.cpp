#include "kestrune20/results.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "common/errors.h"
#include "common/interp.h"
#include "common/matrix_file.h"
#include "common/output_stage.h"
#include "common/text_writer.h"
#if defined(KESTRUNE_PLAIN_FORMS)
#include "bench/k20/plain_forms.h"
#endif

namespace kestrune20 {

namespace {

using kestrune::TextBuffer;
using kestrune::TextWriter;

// Profile files: one line per outer index, the periods along the line.
template <typename Line>
void writeProfile(const std::string& path, int lines, int periods, Line value) {
    TextWriter out(path);
    for (int l = 0; l < lines; ++l) {
        for (int t = 0; t < periods; ++t) out.fixed(value(l, t), 20, 8);
        out.put('\n');
    }
    out.commit();
}

// The three decision-rule files, each with the same bytes as when the three
// are written in step, but one after the other so that a single file's text
// is in memory at a time: for each sex and period (32 down to 0), blocks of 8
// lines (one per persistent node) for each income point and health, an empty
// line after each block. The blocks of one (sex, period, income point) form a
// chunk; each thread formats its chunks into its own block, and the blocks are
// written in chunk order while the other threads go on formatting.
template <typename RuleRow>
void writeRuleFile(const std::string& path, RuleRow ruleRow) {
    constexpr int chunks = kSexes * kPeriods * kIncomePoints;
    constexpr std::size_t chunkChars = kHealthStates * (kZetaNodes * (kCashPoints * 14 + 1) + 1);
    TextWriter file(path);
    std::exception_ptr failure;  // a failed write, raised after the threads are done
#pragma omp parallel
    {
        TextBuffer buf;
#pragma omp for schedule(static, 1) ordered
        for (int c = 0; c < chunks; ++c) {
            const int g = c / (kPeriods * kIncomePoints);
            const int t = kPeriods - 1 - c / kIncomePoints % kPeriods;
            const int s = c % kIncomePoints;
            buf.clear();
            buf.reserve(chunkChars);
            double scratch[kCashPoints];
            for (int h = 0; h < kHealthStates; ++h) {
                for (int z = 0; z < kZetaNodes; ++z) {
                    const double* row = ruleRow(g, t, s, h, z, scratch);
                    for (int x = 0; x < kCashPoints; ++x) {
                        buf.fixed(row[x], 12, 4);
                        buf.text("  ");
                    }
                    buf.put('\n');
                }
                buf.put('\n');
            }
#pragma omp ordered
            if (!failure) {
                try {
                    file.append(buf);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    file.commit();
}

// A rule's row of 235 values: a row of its table, or formed into scratch.
void writeDecisionRules(const Model& model, const std::string& outputPath) {
    writeRuleFile(kestrune::joinPath(outputPath, "valueF.txt"),
                  [&](int g, int t, int s, int h, int z, double*) { return model.valueF.row(g, t, s, h, z); });
    writeRuleFile(kestrune::joinPath(outputPath, "consumptionF.txt"),
                  [&](int g, int t, int s, int h, int z, double*) { return model.consumptionF.row(g, t, s, h, z); });
    writeRuleFile(kestrune::joinPath(outputPath, "bequestSF.txt"),
                  [&](int g, int t, int s, int h, int z, double* scratch) -> const double* {
                      for (int x = 0; x < kCashPoints; ++x) scratch[x] = bequestSF(model, g, t, s, h, z, x);
                      return scratch;
                  });
}

// A simulated history, one line per individual, periods 0 .. periods - 1.
void writeHistory(const std::string& path, const double* const* rows, int numSim, int periods, int width,
                  int precision) {
    TextWriter out(path);
    for (int i = 0; i < numSim; ++i) {
        for (int p = 0; p < periods; ++p) out.fixed(rows[p][i], width, precision);
        out.put('\n');
    }
    out.commit();
}

// A per-individual vector on one line, without a line end.
void writeVector(const std::string& path, const double* v, int numSim) {
    TextWriter out(path);
    for (int i = 0; i < numSim; ++i) out.fixed(v[i], 10, 5);
    out.commit();
}

}  // namespace

void writeTextResults(const Model& model, const SimulatedPanels& panels, const SimulationInputs& sim,
                      const std::string& outputPath, const kestrune::Progress& progress) {
    const auto path = [&](const char* name) { return kestrune::joinPath(outputPath, name); };
    progress("kestrune20: writing text results to %s\n", outputPath.c_str());

    writeProfile(path("imcprof1.txt"), kSexes * kIncomePoints, kProfileSlots, [&](int l, int t) {
        return model.incomeProfile(l / kIncomePoints, l % kIncomePoints, t);
    });
    writeProfile(path("survivalPro1.txt"), kSexes * kHealthStates * kIncomePoints, kPeriods, [&](int l, int t) {
        const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates, s = l % kIncomePoints;
        return model.survivalProfile(g, t, h, s);
    });
    writeProfile(path("profheal1.txt"), kSexes * kHealthStates * kHealthStates * kIncomePoints, kPeriods,
                 [&](int l, int t) {
                     const int g = l / (kHealthStates * kHealthStates * kIncomePoints);
                     const int h = l / (kHealthStates * kIncomePoints) % kHealthStates;
                     const int hNext = l / kIncomePoints % kHealthStates;
                     const int s = l % kIncomePoints;
                     return model.healthTransition(g, t, s, h, hNext);
                 });
    writeProfile(path("hcSingleLogMean1.txt"), kSexes * kHealthStates * kIncomePoints, kProfileSlots,
                 [&](int l, int t) {
                     const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates;
                     return model.hcLogMean(g, h, t, l % kIncomePoints);
                 });
    writeProfile(path("hcSingleSigma1.txt"), kSexes * kHealthStates * kIncomePoints, kProfileSlots,
                 [&](int l, int t) {
                     const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates;
                     return model.hcLogSigma(g, h, t, l % kIncomePoints);
                 });
#if defined(KESTRUNE_PLAIN_FORMS)
    plain::writeDecisionRules(model, outputPath);  // the benchmark's fprintf form
#else
    writeDecisionRules(model, outputPath);
#endif

    const int n = model.par.numSim;
    const int last = model.par.numSimPeriods;
    const int rows = last + 1;
    const std::vector<double*> marstat = kestrune::rowPointers(const_cast<double*>(sim.mstatsim.data.data()), rows, n);
    const std::vector<double*> healsimh = kestrune::rowPointers(const_cast<double*>(sim.healsimh.data.data()), rows, n);
    const std::vector<double*> healsimw = kestrune::rowPointers(const_cast<double*>(sim.healsimw.data.data()), rows, n);
    writeHistory(path("zetaindsimMat.txt"), panels.ztaindexsim.rows.data(), n, last, 10, 1);
    writeHistory(path("cohsimMat.txt"), panels.cohsim.rows.data(), n, rows, 20, 3);
    writeHistory(path("consumptionsimMat.txt"), panels.conssim.rows.data(), n, rows, 20, 3);
    writeHistory(path("healthcostsimMat.txt"), panels.medexsim.rows.data(), n, rows, 20, 5);
    writeHistory(path("marstatsimMat.txt"), marstat.data(), n, last, 20, 5);
    writeVector(path("PI93.txt"), sim.pisim96.data.data(), n);
    writeVector(path("age96.txt"), sim.agesim96.data.data(), n);
    writeHistory(path("healthsimhMat.txt"), healsimh.data(), n, last, 20, 5);
    writeHistory(path("healthsimwMat.txt"), healsimw.data(), n, last, 20, 5);
    writeHistory(path("PIMat.txt"), panels.netIncomesim.rows.data(), n, rows, 20, 5);
}

void requireWritableDirectory(const std::string& dir) {
    kestrune::OutputStage probe;
    probe.addDirectory(dir);
}

void writePanels(const SimulatedPanels& panels, const std::string& iofilesPath, const kestrune::Progress& progress) {
    progress("kestrune20: writing simulated panels to %s\n", iofilesPath.c_str());
    for (const PanelFile& f : kPanelFiles) {
        const kestrune::Matrix& m = (panels.*f.panel).matrix;
        kestrune::saveMatrix(kestrune::joinPath(iofilesPath, f.name), m.rows, 1, m.data.data());
    }
}

}  // namespace kestrune20
