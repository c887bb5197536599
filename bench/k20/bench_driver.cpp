// Benchmark driver of kestrune20: runs the program (the library's phases with
// the fast forms) and times them, then measures in the same process
//   floor       one full expected-value sum (256 terms) per state, at the
//               stored choice, checked against the stored value (states of
//               one cash point with the same choice share the terms' values);
//   plain       the plain kernel on a fixed sample of whole periods, solved
//               from the fast form's next-period values (and checked against
//               them bit for bit), and the fprintf decision-rule writer.
// Prints "key value" lines (seconds) on standard output.
//   k20-bench IOFILES WORKDIR THREADS [g:t ...]
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "numerics/interp.h"
#include "driver/run_frame.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/inputs.h"
#include "kestrune20/run.h"
#include "kestrune20/solver.h"
#include "bench/bench_support.h"
#include "plain_forms.h"

using namespace kestrune20;

namespace {

using kestrune_bench::now;
using kestrune_bench::sameBits;

// Next period's value at each of the 256 terms of choice j at cash point i,
// each formed as the value of a choice forms it; the states of one cash point
// that chose the same j share them.
void nextValues(const Model& m, const PeriodTables& pt, int i, int j, double* out) {
    const double a = m.xA[i] - m.consumA[j];
    const double eMin = m.par.eMin;
    for (int k = 0; k < kReturnNodes; ++k) {
        const double resources = kestrune::afterTaxIncome(m.tax, a * m.shocks.rorNodes[k] + pt.income) + a;
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn)
                for (int e = 0; e < kXiNodes; ++e) {
                    const double w = resources - pt.medical[hn][zn][e];
                    const double x = w > eMin ? w : eMin;
                    out[termIndex(k, hn, zn, e)] =
                        kestrune::interpLinear(pt.nextValue[hn][zn], m.xA.data(), x, kCashPoints);
                }
    }
}

// The value of state (h, z) at its stored choice j: one 256-term sum.
double storedChoiceValue(const Model& m, const PeriodTables& pt, const double* next, int h, int z, int i, int j) {
    double sum = 0;
    for (int n = 0; n < kTerms; ++n) sum = next[n] * pt.prob[n][stateIndex(h, z)] + sum;
    return pt.deathWeight[h] * m.bequestTable(i, j) + m.utilityTable(h, j) + pt.survivalWeight[h] * sum;
}

int choiceIndex(const Model& m, double c) {
    for (int j = 0; j < kConsumptionPoints; ++j)
        if (m.consumA[j] == c) return j;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune_bench::BenchArgs args;
    if (!kestrune_bench::parseBenchArgs(argc, argv, "k20-bench", "period", kSexes, kPeriods, args)) return 2;
    omp_set_num_threads(args.threads);
    const std::string &io = args.io, &out = args.out, &plainOut = args.plainOut;
    const auto& sample = args.sample;

    // The program's run, the solve timed from its first message to its last
    // and the text phase through the run's progress events (the messages are
    // not shown).
    const double t0 = now();
    const Inputs inputs = loadInputs(io);
    double tSolve = 0, tSolve0 = 0, tText0 = 0, tText1 = 0;
    RunSettings settings;
    settings.outputDir = settings.panelDir = out;
    settings.keepTables = true;  // the solved model for the measures below
    settings.messages = [&](std::string_view text) {
        if (text.starts_with("Solving policy functions. Case of a single male")) tSolve0 = now();
        if (text.starts_with("Finished with decision rules")) tSolve = now() - tSolve0;
    };
    settings.progress = [&](const kestrune::ProgressEvent& e) {
        if (e.phase == "writing text results") tText0 = now();
        if (e.phase == "writing panels") tText1 = now();
    };
    const std::unique_ptr<Model> model = run(inputs, settings).model;
    const double t1 = now();
    const Model& m = *model;

    // Floor: one expected-value sum per state at its stored choice.
    std::vector<int> chosen(m.consumptionF.size());
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kPeriods; ++t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int z = 0; z < kZetaNodes; ++z)
                        for (int i = 0; i < kCashPoints; ++i)
                            chosen[(((((g * kPeriods + t) * kIncomePoints + s) * kHealthStates + h) * kZetaNodes + z) *
                                    kCashPoints) + i] = choiceIndex(m, m.consumptionF(g, t, s, h, z, i));
    std::vector<PeriodTables> tables(kIncomePoints);
    long long mismatches = 0;
    const double tFloor0 = now();
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= 0; --t) {
            for (int s = 0; s < kIncomePoints; ++s) preparePeriod(m, g, t, s, tables[s]);
            constexpr int kTasks = kIncomePoints * kCashPoints;
#pragma omp parallel for schedule(static) reduction(+ : mismatches)
            for (int n = 0; n < kTasks; ++n) {
                const int i = n % kCashPoints, s = n / kCashPoints;
                int js[kStates];
                for (int hz = 0; hz < kStates; ++hz)
                    js[hz] = chosen[(((g * kPeriods + t) * kIncomePoints + s) * kStates + hz) * kCashPoints + i];
                bool done[kStates] = {};
                double next[kTerms];
                for (int hz = 0; hz < kStates; ++hz) {
                    if (done[hz]) continue;
                    nextValues(m, tables[s], i, js[hz], next);
                    for (int other = hz; other < kStates; ++other) {
                        if (done[other] || js[other] != js[hz]) continue;
                        done[other] = true;
                        const int h = other / kZetaNodes, z = other % kZetaNodes;
                        const double v = storedChoiceValue(m, tables[s], next, h, z, i, js[hz]);
                        if (!sameBits(v, m.valueF(g, t, s, h, z, i))) ++mismatches;
                    }
                }
            }
        }
    const double tFloor1 = now();

    // Plain forms: the fprintf decision-rule writer, and sample periods.
    const double tRules0 = now();
    plain::writeDecisionRules(m, kestrune::RunOutput(plainOut, ""));
    const double tRules1 = now();
    double plainSample = 0;
    long long plainMismatches = 0;
    for (auto [g, t] : sample) {
        std::vector<double> before[3];
        for (int f = 0; f < 3; ++f) before[f].assign(kIncomePoints * kHealthStates * kZetaNodes * kCashPoints, 0);
        for (int s = 0, n = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int z = 0; z < kZetaNodes; ++z)
                    for (int i = 0; i < kCashPoints; ++i, ++n) {
                        before[0][n] = m.valueF(g, t, s, h, z, i);
                        before[1][n] = m.consumptionF(g, t, s, h, z, i);
                        before[2][n] = bequestSF(m, g, t, s, h, z, i);
                    }
        const double a = now();
        plain::solvePeriod(*model, g, t, 0, kCashPoints);
        plainSample += now() - a;
        for (int s = 0, n = 0; s < kIncomePoints; ++s)
            for (int h = 0; h < kHealthStates; ++h)
                for (int z = 0; z < kZetaNodes; ++z)
                    for (int i = 0; i < kCashPoints; ++i, ++n)
                        plainMismatches += !sameBits(before[0][n], m.valueF(g, t, s, h, z, i)) +
                                           !sameBits(before[1][n], m.consumptionF(g, t, s, h, z, i)) +
                                           !sameBits(before[2][n], bequestSF(m, g, t, s, h, z, i));
    }

    std::printf("threads %d\n", omp_get_max_threads());
    std::printf("whole %.3f\n", t1 - t0);
    std::printf("solve %.3f\n", tSolve);
    std::printf("text %.3f\n", tText1 - tText0);
    std::printf("rules_text %.3f\n", tText1 - tText0);  // with the small files, as the writer does them
    std::printf("floor_sums %.3f\n", tFloor1 - tFloor0);
    std::printf("floor_states %d\n", kSexes * kPeriods * kIncomePoints * kHealthStates * kZetaNodes * kCashPoints);
    std::printf("floor_mismatches %lld\n", mismatches);
    std::printf("plain_rules_text %.3f\n", tRules1 - tRules0);
    std::printf("plain_sample_periods %zu\n", sample.size());
    std::printf("plain_sample_solve %.3f\n", plainSample);
    std::printf("plain_sample_mismatches %lld\n", plainMismatches);
    if (!sample.empty()) std::printf("plain_solve_est %.3f\n", plainSample / sample.size() * kSexes * kPeriods);
    return (mismatches || plainMismatches) ? 1 : 0;
}
