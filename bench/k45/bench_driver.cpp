// Benchmark driver of kestrune45: runs the program (the library's phases with
// the fast forms) and times them, then measures in the same process
//   floor            one getConsumption bisection per state for its stored
//                    consumption (checked against it bit for bit);
//   plain            the plain parallel kernel on a fixed sample of whole ages,
//                    solved from the fast form's next-age values (and checked
//                    against the fast form bit for bit), and the fprintf
//                    decision-rule writer;
//   straightforward  one thread, a fixed sample of states of every age: the
//                    program's kernel against the expected value computed per
//                    candidate (results checked bit for bit); the kernel both
//                    on the state alone and per state of the state's whole
//                    task (its 200 asset points, as the solver runs them).
// Prints "key value" lines (seconds) on standard output.
//   k45-bench IOFILES WORKDIR THREADS [g:t ...]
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

#include "driver/run_frame.h"
#include "kestrune45/inputs.h"
#include "kestrune45/preferences.h"
#include "kestrune45/run.h"
#include "kestrune45/solver.h"
#include "bench/bench_support.h"
#include "plain_forms.h"

using namespace kestrune45;

namespace {

using kestrune_bench::now;
using kestrune_bench::sameBits;

bool sameRule(const StateRule& a, const StateRule& b) {
    return sameBits(a.value, b.value) && sameBits(a.consumption, b.consumption) && sameBits(a.medical, b.medical) &&
           sameBits(a.outofpocket, b.outofpocket) && sameBits(a.savings, b.savings);
}

StateRule storedRule(const Model& m, std::size_t at) {
    return {m.valueF[at], m.consumptionF[at], m.medicalF[at], m.outofpocketmedF[at], m.savingsF[at]};
}

// The program's rule writer, timed.
double rulesSeconds = 0;
void timedRuleText(const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report) {
    const double a = now();
    writeDecisionRules(model, output, report);
    rulesSeconds += now() - a;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune_bench::BenchArgs args;
    if (!kestrune_bench::parseBenchArgs(argc, argv, "k45-bench", "age", kSexes, kAges, args)) return 2;
    omp_set_num_threads(args.threads);
    const std::string &io = args.io, &out = args.out, &plainOut = args.plainOut;
    const auto& sample = args.sample;

    // The program's run, the solve and the rule writer timed: the solve from
    // its first message to its last (the decision tables allocated before
    // it), the text phase from "Postreduce." to the text-results event.
    const double t0 = now();
    const Inputs inputs = loadInputs(io);
    double tSolve = 0, tSolve0 = 0, tText0 = 0, tText1 = 0;
    RunSettings settings;
    settings.outputDir = settings.panelDir = out;
    settings.keepTables = true;  // the solved model for the measures below
    settings.messages = [&](std::string_view text) {
        if (text.starts_with("Solving policy functions. Case of a male")) tSolve0 = now();
        if (text.starts_with("Finished with decision rules")) tSolve = now() - tSolve0;
        if (text == "Postreduce.\n") tText0 = now();
    };
    settings.progress = [&](const kestrune::ProgressEvent& e) {
        if (e.phase == "writing text results") tText1 = now();
    };
    const std::unique_ptr<Model> solved = run(inputs, settings, kestrune::wholeRun(), {solveAge, timedRuleText}).model;
    const double tRules = rulesSeconds;
    const double t1 = now();
    Model& model_ = *solved;
    const Model& m = model_;
    const Parameters& par = m.par;

    // Floor: one bisection per state for its stored consumption.
    MuTable floorSpending;
    kestrune::Table<kSexes, kAges, kIncomePoints, kAssetPoints> cash;
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t)
            for (int s = 0; s < kIncomePoints; ++s) {
                for (int ia = 0; ia < kAssetPoints; ++ia)
                    cash(g, t, s, ia) = cashOnHand(m, g, t, s, ia);
                for (int h = 0; h < kHealthStates; ++h)
                    for (int iz = 0; iz < kZetaNodes; ++iz)
                        for (int ix = 0; ix < kXiNodes; ++ix) {
                            const std::size_t at = MuTable::offset({g, t, s, h, iz, ix});
                            floorSpending[at] = getFloorSpending(par, m.qM(g, t, h), m.muM[at]);
                        }
            }
    long long floorMismatches = 0, rejected = 0;
    const long long slices = static_cast<long long>(kSexes) * kAges * kIncomePoints * kHealthStates * kZetaNodes;
    const double tFloor0 = now();
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : floorMismatches, rejected)
    for (long long slice = 0; slice < slices; ++slice) {
        const int iz = slice % kZetaNodes, h = slice / kZetaNodes % kHealthStates;
        const int s = slice / (kZetaNodes * kHealthStates) % kIncomePoints;
        const int t = slice / (kZetaNodes * kHealthStates * kIncomePoints) % kAges;
        const int g = slice / (kZetaNodes * kHealthStates * kIncomePoints * kAges);
        const double q = m.qM(g, t, h);
        for (int ia = 0; ia < kAssetPoints; ++ia) {
            const double cashHere = cash(g, t, s, ia);
            for (int ix = 0; ix < kXiNodes; ++ix) {
                const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                const double mu = m.muM(g, t, s, h, iz, ix);
                const double F = floorSpending(g, t, s, h, iz, ix);
                const double X = cashHere >= F ? cashHere - m.savingsF[at] : F;
                const double c = getConsumption(par, splitFactor(par, q, mu), X);
                if (m.consumptionF[at] == -1 && m.valueF[at] == kRejected)
                    ++rejected;
                else if (!sameBits(c, m.consumptionF[at]))
                    ++floorMismatches;
            }
        }
    }
    const double tFloor1 = now();

    // Plain forms: the fprintf decision-rule writer, and sample ages.
    const double tPlainRules0 = now();
    plain::writeDecisionRules(m, kestrune::RunOutput(plainOut, ""));
    const double tPlainRules1 = now();
    AgeScratch scratch;
    double plainSample = 0;
    long long plainMismatches = 0;
    for (auto [g, t] : sample) {
        const std::size_t begin = RuleTable::offset({g, t, 0, 0, 0, 0, 0}), end = begin + RuleTable::size() / (kSexes * kAges);
        std::vector<StateRule> before;
        before.reserve(end - begin);
        for (std::size_t at = begin; at < end; ++at) before.push_back(storedRule(m, at));
        const double a = now();
        plain::solveAge(model_, g, t, 0, kAssetPoints, scratch);
        plainSample += now() - a;
        for (std::size_t at = begin; at < end; ++at) plainMismatches += !sameRule(before[at - begin], storedRule(m, at));
    }

    // One thread: the program's kernel and the straightforward form on a fixed
    // sample of states of every age. The kernel's share of its age's shared
    // work (expected values of the slice, floor spending) is timed with it.
    constexpr int kPerAge = 24;
    unsigned long long lcg = 12345;
    auto next = [&](int n) {
        lcg = lcg * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((lcg >> 33) % n);
    };
    double tFast = 0, tStraight = 0, tTask = 0;
    long long sampleMismatches = 0, sampled = 0;
    std::vector<double> ev(kAssetPoints);
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t)
            for (int k = 0; k < kPerAge; ++k) {
                const int s = next(kIncomePoints), h = next(kHealthStates), iz = next(kZetaNodes);
                const int ia = next(kAssetPoints), ix = next(kXiNodes);
                // The solver hands each state its lower neighbour's choice as a hint.
                int hint = -1;
                if (ia > 0) {
                    const double below = m.savingsF(g, t, s, h, iz, ia - 1, ix);
                    for (int ja = 0; ja < kAssetPoints; ++ja)
                        if (m.aA[ja] == below) {
                            hint = ja;
                            break;
                        }
                }
                const double surv = m.survivalProfile(g, t, h, s);
                const double q = m.qM(g, t, h);
                const double mu = m.muM(g, t, s, h, iz, ix);
                StateInputs sin{};
                sin.q = q;
                sin.mu = mu;
                sin.betaSurv = par.beta * surv;
                sin.deathWeight = (1 - surv) * par.beta;
                sin.ev = ev.data();
                ContinuationTerms terms;
                const double a = now();
                for (int ja = 0; ja < kAssetPoints; ++ja)
                    ev[ja] = t == kLastAge ? 0.0 : getExpectedValue(m, ja, t, g, h, s, iz);
                const double a2 = now();
                continuationTerms(sin, m.beqUtilA, terms);
                sin.floorSpending = getFloorSpending(par, q, mu);
                const double b = now();
                sin.cash = cashOnHand(m, g, t, s, ia);
                sin.k = splitFactor(par, q, mu);
                sin.terms = &terms;
                const StateRule fast = solveState(par, m.aA, m.beqUtilA, sin, hint);
                const double c = now();
                const StateRule straight = plain::solveStateStraightforward(m, g, t, s, h, iz, ia, ix);
                const double d = now();
                // The same state's whole task as the solver runs it: all asset
                // points in ascending order, each starting from the previous
                // choice and split.
                TaskGuess guess;
                const double e0 = now();
                for (int ja = 0; ja < kAssetPoints; ++ja) {
                    sin.cash = cashOnHand(m, g, t, s, ja);
                    int chosen = -1;
                    const StateRule r = solveState(par, m.aA, m.beqUtilA, sin, guess.hint(), &chosen, &guess.memo);
                    guess.record(chosen);
                    sampleMismatches += !sameRule(r, storedRule(m, RuleTable::offset({g, t, s, h, iz, ja, ix})));
                }
                const double e1 = now();
                tTask += (e1 - e0) / kAssetPoints + (a2 - a) / (kAssetPoints * kXiNodes) + (b - a2) / kAssetPoints;
                // Expected values are shared by the 1600 states of a slice, the
                // continuation terms and the floor spending by the 200 asset
                // points of one pair of shocks.
                tFast += (c - b) + (a2 - a) / (kAssetPoints * kXiNodes) + (b - a2) / kAssetPoints;
                tStraight += d - c;
                sampleMismatches += !sameRule(fast, straight) || !sameRule(fast, storedRule(m, RuleTable::offset({g, t, s, h, iz, ia, ix})));
                ++sampled;
            }

    std::printf("threads %d\n", omp_get_max_threads());
    std::printf("whole %.3f\n", t1 - t0);
    std::printf("solve %.3f\n", tSolve);
    std::printf("text %.3f\n", tText1 - tText0);
    std::printf("rules_text %.3f\n", tRules);
    std::printf("floor_bisections %.3f\n", tFloor1 - tFloor0);
    std::printf("floor_states %zu\n", RuleTable::size());
    std::printf("floor_rejected %lld\n", rejected);
    std::printf("floor_mismatches %lld\n", floorMismatches);
    std::printf("plain_rules_text %.3f\n", tPlainRules1 - tPlainRules0);
    std::printf("plain_sample_ages %zu\n", sample.size());
    std::printf("plain_sample_solve %.3f\n", plainSample);
    std::printf("plain_sample_mismatches %lld\n", plainMismatches);
    if (!sample.empty()) std::printf("plain_solve_est %.3f\n", plainSample / sample.size() * kSexes * kAges);
    std::printf("kernel_sample_states %lld\n", sampled);
    std::printf("kernel_fast_1t %.6f\n", tFast);
    std::printf("kernel_straightforward_1t %.6f\n", tStraight);
    std::printf("kernel_in_task_1t %.6f\n", tTask);
    std::printf("kernel_mismatches %lld\n", sampleMismatches);
    return (floorMismatches || plainMismatches || sampleMismatches) ? 1 : 0;
}
