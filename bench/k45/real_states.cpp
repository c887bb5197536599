// Solves the demo model age by age with the program's kernel (branch and
// bound) and checks it against the full scan of every candidate on every
// state of each age, bit for bit, timing both.
//   k45-real-states IOFILES_DIR [AGES]
#include <omp.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstring>

#include "kestrune45/grids.h"
#include "kestrune45/inputs.h"
#include "kestrune45/parameters.h"
#include "kestrune45/preferences.h"
#include "kestrune45/profiles.h"
#include "kestrune45/run.h"
#include "kestrune45/shocks.h"
#include "kestrune45/solver.h"

using namespace kestrune45;

// Exits with 2 without a directory, 1 if at least one state differs and 0 otherwise, so a script
// can use the result directly.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string io = argv[1];
    const int ages = argc > 2 ? std::atoi(argv[2]) : 4;
    const ModelInputs in = loadModelInputs(io);
    const std::unique_ptr<Model> built = buildModel(in);
    Model& model = *built;
    model.allocateRules();
    const Parameters& par = model.par;

    AgeScratch scratch;
    double tPlain = 0, tFast = 0;
    long long bad = 0, states = 0;
    const int g = 0;
    // Ages go backwards from the last one because an age's expected values need the age above it
    // solved. The default of 4 covers kLastAge down to kLastAge - 3.
    for (int t = kLastAge; t > kLastAge - ages; --t) {
        auto t0 = std::chrono::steady_clock::now();
        solveAge(model, g, t, 0, kAssetPoints, scratch);
        auto t1 = std::chrono::steady_clock::now();
        constexpr int kTasks = kIncomePoints * kHealthStates * kZetaNodes * kXiNodes;
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : bad, states)
        // One task is a whole (s, h, iz, ix) slice with all its asset points. The reduction gives
        // each thread its own bad and states and sums them at the end, so the counters need no
        // lock.
        for (int n = 0; n < kTasks; ++n) {
            const int ix = n % kXiNodes, iz = (n / kXiNodes) % kZetaNodes;
            const int h = (n / (kXiNodes * kZetaNodes)) % kHealthStates;
            const int s = n / (kXiNodes * kZetaNodes * kHealthStates);
            // Built once per slice from the scratch solveAge has just used for this age; only cash
            // changes along the asset points.
            StateInputs si = taskInputs(model, g, t, s, h, iz, ix, scratch);
            for (int ia = 0; ia < kAssetPoints; ++ia) {
                si.cash = cashOnHand(model, g, t, s, ia);
                const StateRule r = scanCandidates(par, model.aA, model.beqUtilA, si);
                const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                const double want[5] = {r.value, r.consumption, r.medical, r.outofpocket, r.savings};
                // Both arrays must list the five fields in the same order, since they are compared
                // as raw memory.
                const double got[5] = {model.valueF[at], model.consumptionF[at], model.medicalF[at],
                                       model.outofpocketmedF[at], model.savingsF[at]};
                // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, while
                // identical NaN patterns match. A state adds one however many of its fields
                // differ.
                if (std::memcmp(want, got, sizeof want) != 0) ++bad;
                ++states;
            }
        }
        auto t2 = std::chrono::steady_clock::now();
        // tPlain gathers the seconds of solveAge, the program's kernel, and tFast those of the
        // full scan including its comparisons. The printed ratio is therefore scan over kernel: 12
        // s against 2 s prints 6.0.
        tPlain += std::chrono::duration<double>(t1 - t0).count();
        tFast += std::chrono::duration<double>(t2 - t1).count();
        std::printf("age %d: differing %lld so far\n", t, bad);
    }
    std::printf("threads %d  states %lld  differing %lld  program kernel %.2fs  full scan %.2fs  ratio %.1f\n",
                omp_get_max_threads(), states, bad, tPlain, tFast, tFast / tPlain);
    return bad ? 1 : 0;
}
