/*
 * Formats the solved model and the simulated sample as fixed-width text. Each routine opens a file
 * by name on the run's output, appends its numbers and commits the file once it is complete.
 * Profiles and histories go out line by line, while the decision rules are cut into chunks that
 * are formatted in parallel. A flat line or chunk number is split back into the model's indices by
 * division and remainder, so that arithmetic fixes the order of the lines.
 */
#include "kestrune20/results.h"

#include <vector>

#include "formats/chunk_writer.h"
#include "numerics/interp.h"
#include "formats/text_writer.h"
#include "kestrune20/description.h"

namespace kestrune20 {

namespace {

using kestrune::TextBuffer;
using kestrune::TextWriter;

// Profile files: one line per outer index, the periods along the line.
template <typename Line>
void writeProfile(const kestrune::RunOutput& output, const char* name, int lines, int periods, Line value) {
    // Nothing is put between two values, so the width of 20 alone sets the columns.
    const auto file = output.text(name);
    TextWriter& out = *file;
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
// chunk; chunks are formatted in parallel and written in chunk order.
template <typename RuleRow>
void writeRuleFile(const kestrune::RunOutput& output, const char* name, RuleRow ruleRow,
                   const std::atomic<bool>* stop) {
    constexpr int chunks = kSexes * kPeriods * kIncomePoints;
    // Each value takes 12 characters and two spaces, so a line of 235 values has 235 * 14 + 1 =
    // 3291 characters and a block of 8 lines has 8 * 3291 + 1 = 26329, the last one being the
    // empty line. A change to the width or the separator below has to be made here too.
    constexpr std::size_t chunkChars = kHealthStates * (kZetaNodes * (kCashPoints * 14 + 1) + 1);
    const auto writer = output.text(name);
    TextWriter* const file[1] = {writer.get()};
    kestrune::writeChunks(file, chunks, [&](std::size_t c, TextBuffer& buf) {
        // The income point changes fastest, then the period, then the sex, and periods are counted
        // down: chunk 0 is sex 0, period 32, income point 0; chunk kIncomePoints is period 31;
        // chunk kPeriods * kIncomePoints starts sex 1 at period 32 again.
        const int g = static_cast<int>(c / (kPeriods * kIncomePoints));
        const int t = kPeriods - 1 - static_cast<int>(c / kIncomePoints % kPeriods);
        const int s = static_cast<int>(c % kIncomePoints);
        buf.reserve(chunkChars);
        // The scratch row belongs to this call, so chunks formatted at the same time do not
        // overwrite each other's values. Each row is written out before ruleRow is called again
        // and may refill it.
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
    }, {}, stop);
    // The flag is tested after the chunks, so a stop set at any time up to here leaves the file
    // uncommitted, even if all its text was formatted.
    if (stop && stop->load(std::memory_order_relaxed)) return;  // the run abandons the file
    writer->commit();
}

}  // namespace

// A rule's row of 235 values: a row of its table, or formed into scratch.
void writeDecisionRules(const Model& model, const kestrune::RunOutput& output, const std::atomic<bool>* stop) {
    // The first two rules hand over their table rows in place and leave scratch unused. A stop is
    // not reported from here: the function just returns, and the caller has to turn the
    // cancellation into an exception.
    writeRuleFile(
        output, textOutput("valueF.txt"),
        [&](int g, int t, int s, int h, int z, double*) { return model.valueF.row(g, t, s, h, z); }, stop);
    writeRuleFile(
        output, textOutput("consumptionF.txt"),
        [&](int g, int t, int s, int h, int z, double*) { return model.consumptionF.row(g, t, s, h, z); }, stop);
    writeRuleFile(
        output, textOutput("bequestSF.txt"),
        [&](int g, int t, int s, int h, int z, double* scratch) -> const double* {
            for (int x = 0; x < kCashPoints; ++x) scratch[x] = bequestSF(model, g, t, s, h, z, x);
            return scratch;
        },
        stop);
}

namespace {

// A simulated history, one line per individual, periods 0 .. periods - 1.
void writeHistory(const kestrune::RunOutput& output, const char* name, const double* const* rows, int numSim,
                  int periods, int width, int precision) {
    // rows[p] is one period's array over the individuals, so the file is the transpose of the
    // panel. A periods value below the number of rows leaves the last periods out.
    const auto file = output.text(name);
    TextWriter& out = *file;
    for (int i = 0; i < numSim; ++i) {
        for (int p = 0; p < periods; ++p) out.fixed(rows[p][i], width, precision);
        out.put('\n');
    }
    out.commit();
}

// A per-individual vector on one line, without a line end.
void writeVector(const kestrune::RunOutput& output, const char* name, const double* v, int numSim) {
    const auto file = output.text(name);
    TextWriter& out = *file;
    for (int i = 0; i < numSim; ++i) out.fixed(v[i], 10, 5);
    out.commit();
}

}  // namespace

// The line count passed for each file must be the product of the sizes its lambda divides by, or
// lines are lost or an index runs past its table. The accessors take their indices in different
// orders (the period is second in survivalProfile, third in hcLogMean), so a call cannot be copied
// from one lambda to another unchanged.
void writeProfiles(const Model& model, const kestrune::RunOutput& output) {
    writeProfile(output, textOutput("imcprof1.txt"), kSexes * kIncomePoints, kProfileSlots,
                 [&](int l, int t) { return model.incomeProfile(l / kIncomePoints, l % kIncomePoints, t); });
    writeProfile(output, textOutput("survivalPro1.txt"), kSexes * kHealthStates * kIncomePoints, kPeriods,
                 [&](int l, int t) {
                     // Line kIncomePoints is sex 0, health 1, income point 0; line kHealthStates *
                     // kIncomePoints is the first of sex 1.
                     const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates,
                               s = l % kIncomePoints;
                     return model.survivalProfile(g, t, h, s);
                 });
    writeProfile(output, textOutput("profheal1.txt"), kSexes * kHealthStates * kHealthStates * kIncomePoints, kPeriods,
                 [&](int l, int t) {
                     // Next health varies inside current health, so within one current health the
                     // lines l, l + kIncomePoints and so on hold the transitions out of the same
                     // state at the same income point.
                     const int g = l / (kHealthStates * kHealthStates * kIncomePoints);
                     const int h = l / (kHealthStates * kIncomePoints) % kHealthStates;
                     const int hNext = l / kIncomePoints % kHealthStates;
                     const int s = l % kIncomePoints;
                     return model.healthTransition(g, t, s, h, hNext);
                 });
    writeProfile(output, textOutput("hcSingleLogMean1.txt"), kSexes * kHealthStates * kIncomePoints, kProfileSlots,
                 [&](int l, int t) {
                     const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates;
                     return model.hcLogMean(g, h, t, l % kIncomePoints);
                 });
    writeProfile(output, textOutput("hcSingleSigma1.txt"), kSexes * kHealthStates * kIncomePoints, kProfileSlots,
                 [&](int l, int t) {
                     const int g = l / (kHealthStates * kIncomePoints), h = l / kIncomePoints % kHealthStates;
                     return model.hcLogSigma(g, h, t, l % kIncomePoints);
                 });
}

void writeSimulationText(const Model& model, const SimulatedPanels& panels, const SimulationInputs& sim,
                         const kestrune::RunOutput& output) {
    const int n = model.par.numSim;
    // The histories have numSimPeriods + 1 rows. Files written with last leave out the final one
    // and those written with rows keep it: for numSimPeriods = 10, that is 10 columns against 11.
    const int last = model.par.numSimPeriods;
    const int rows = last + 1;
    // The cast is there to get row pointers of type double*; writeHistory takes them as const and
    // only reads, so the caller's sample stays unchanged.
    const std::vector<double*> marstat = kestrune::rowPointers(const_cast<double*>(sim.mstatsim.data.data()), rows, n);
    const std::vector<double*> healsimh = kestrune::rowPointers(const_cast<double*>(sim.healsimh.data.data()), rows, n);
    const std::vector<double*> healsimw = kestrune::rowPointers(const_cast<double*>(sim.healsimw.data.data()), rows, n);
    writeHistory(output, textOutput("zetaindsimMat.txt"), panels.ztaindexsim.rows(), n, last, 10, 1);
    writeHistory(output, textOutput("cohsimMat.txt"), panels.cohsim.rows(), n, rows, 20, 3);
    writeHistory(output, textOutput("consumptionsimMat.txt"), panels.conssim.rows(), n, rows, 20, 3);
    writeHistory(output, textOutput("healthcostsimMat.txt"), panels.medexsim.rows(), n, rows, 20, 5);
    writeHistory(output, textOutput("marstatsimMat.txt"), marstat.data(), n, last, 20, 5);
    writeVector(output, textOutput("PI93.txt"), sim.pisim96.data.data(), n);
    writeVector(output, textOutput("age96.txt"), sim.agesim96.data.data(), n);
    writeHistory(output, textOutput("healthsimhMat.txt"), healsimh.data(), n, last, 20, 5);
    writeHistory(output, textOutput("healthsimwMat.txt"), healsimw.data(), n, last, 20, 5);
    writeHistory(output, textOutput("PIMat.txt"), panels.netIncomesim.rows(), n, rows, 20, 5);
}

}  // namespace kestrune20
