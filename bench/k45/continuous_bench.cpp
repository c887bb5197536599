// Measures kestrune45's continuous and endogenous-grid solvers beside the
// exact one, in one process:
//   k45-continuous-bench speed IOFILES WORKDIR THREADS
//       wall time of the three solves back to back (exact, continuous, egm,
//       twice: the better of two each) and the Euler errors of each;
//   k45-continuous-bench cake IOFILES WORKDIR THREADS
//       textbook cake eating (income, mortality, taxes, bequests, medical
//       need, shocks and the floor switched off): the savings rule of each
//       solver against the closed form c_t = x_t / D_t;
//   k45-continuous-bench beta IOFILES WORKDIR THREADS
//       mean simulated assets at age 80 for 21 values of beta in [0.95, 0.97],
//       each solver;
//   k45-continuous-bench threads IOFILES WORKDIR THREADS
//       egm's five decision tables at 1, 2, 8 and all threads against each
//       other, bit for bit (THREADS is not read);
//   k45-continuous-bench moments IOFILES WORKDIR THREADS
//       the simulated moments of egm against the continuous solver's, cell
//       by cell, and the largest relative difference where a cell has at
//       least 50 living person-periods.
// Prints "key value" lines and tables on standard output.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "numerics/interp.h"
#include "formats/matrix_file.h"
#include "driver/run_frame.h"
#include "formats/text_writer.h"
#include "formats/whole_number.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/euler_errors.h"
#include "kestrune45/grids.h"
#include "kestrune45/inputs.h"
#include "kestrune45/moments.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"
#include "kestrune45/run.h"
#include "kestrune45/shocks.h"
#include "kestrune45/simulation.h"
#include "kestrune45/solver.h"

using namespace kestrune45;
using kestrune_bench::now;

namespace {

using kestrune::SolverKind;
constexpr SolverKind kSolvers[] = {SolverKind::exact, SolverKind::continuous, SolverKind::egm};
constexpr int kSolverCount = 3;

// Every age by one solver, as the run solves them.
void solveBy(Model& model, SolverKind solver) {
    kestrune::RunReporter quiet([](std::string_view) {}, {});  // the solvers' messages are not wanted here
    solve(model, solver, kestrune::wholeRun(), quiet);
}

// Pools the per-age summaries for the overall figures and keeps the highest age mean separately,
// because one bad age can vanish in the pooled mean. Ages without points have no mean and are
// skipped; if none has points, the starting value -17 is printed.
void printEuler(const char* name, const std::vector<kestrune::EulerErrorSummary>& perAge) {
    kestrune::EulerErrorSummary all;
    double worstAgeMean = -17;
    for (const auto& s : perAge) {
        all.merge(s);
        if (s.points > 0) worstAgeMean = std::max(worstAgeMean, s.meanLog10());
    }
    std::printf("%s_euler_points %lld\n%s_euler_mean_log10 %.4f\n%s_euler_max_log10 %.4f\n"
                "%s_euler_worst_age_mean_log10 %.4f\n",
                name, all.points, name, all.meanLog10(), name, all.maxLog10, name, worstAgeMean);
}

int speed(const ModelInputs& in) {
    auto model = buildModel(in);
    double best[kSolverCount] = {1e300, 1e300, 1e300};
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < kSolverCount; ++k) {
            const double t0 = now();
            solveBy(*model, kSolvers[k]);
            best[k] = std::min(best[k], now() - t0);
        }
    std::vector<kestrune::EulerErrorSummary> perAge[kSolverCount];
    double eulerSeconds = 0;
    for (int k = kSolverCount - 1; k >= 0; --k) {
        if (k < kSolverCount - 1) solveBy(*model, kSolvers[k]);  // egm's rules are the last solved
        if (kSolvers[k] == SolverKind::continuous) {
            long long parked = 0, positive = 0;  // continuous savings exactly on an interior grid point
            for (std::size_t i = 0; i < RuleTable::size(); ++i) {
                const double a = model->savingsF[i];
                if (!(a > 0)) continue;
                ++positive;
                const int j = kestrune::locate(model->aA, a, kAssetPoints);
                if (a == model->aA[j + 1] && j + 1 < kAssetPoints - 1) ++parked;
            }
            std::printf("continuous_positive_savings %lld\ncontinuous_on_interior_grid_point %lld\n", positive,
                        parked);
        }
        const double t0 = now();
        perAge[k] = eulerErrors(*model);
        if (kSolvers[k] == SolverKind::continuous) eulerSeconds = now() - t0;
        printEuler(kestrune::solverName(kSolvers[k]), perAge[k]);
    }
    // egm's mean by age against the continuous solver's (positive: worse).
    double worstGap = -INFINITY;
    int worstAge = -1;
    for (int t = 0; t < kAges; ++t)
        if (perAge[1][t].points > 0 && perAge[2][t].points > 0) {
            const double gap = perAge[2][t].meanLog10() - perAge[1][t].meanLog10();
            if (gap > worstGap) worstGap = gap, worstAge = t;
        }
    std::printf("egm_worst_age_gap_log10 %.4f (age index %d)\n", worstGap, worstAge);
    std::printf("exact_solve_s %.3f\ncontinuous_solve_s %.3f\negm_solve_s %.3f\nratio %.3f\n"
                "egm_over_exact %.3f\negm_over_continuous %.3f\neuler_errors_s %.3f\n",
                best[0], best[1], best[2], best[1] / best[0], best[2] / best[0], best[2] / best[1], eulerSeconds);
    return 0;
}

// Cake eating: c_t = x_t / D_t with D_32 = 1, D_t = 1 + (beta R)^(1/nu) D_(t+1) / R.
int cake(ModelInputs in) {
    in.swchvec.data[0] = 0;   // mortality
    in.swchvec.data[2] = 0;   // income
    in.swchvec.data[3] = 0;   // medical need
    in.swchvec.data[4] = 0;   // taxes
    in.swchvec.data[5] = 0;   // zeta
    in.swchvec.data[6] = 0;   // xi
    in.swchvec.data[8] = 0;   // bequests
    in.swchvec.data[10] = 0;  // floor spending is eMin
    in.asstvec.data[0] = 1;   // eMin: a floor far below every state but zero assets
    auto model = buildModel(in);
    const Parameters& par = model->par;
    const double R = 1 + par.mu_r;
    double D[kAges];
    D[kLastAge] = 1;
    for (int t = kLastAge - 1; t >= 0; --t) D[t] = 1 + std::pow(par.beta * R, 1 / par.nu) * D[t + 1] / R;
    std::printf("# age  exact_max_steps  continuous_max_steps  egm_max_steps  exact_max_rel_c  continuous_max_rel_c"
                "  egm_max_rel_c\n");
    double worst[kSolverCount][2] = {};
    std::vector<double> steps[kSolverCount], rel[kSolverCount];
    for (int k = 0; k < kSolverCount; ++k) {
        solveBy(*model, kSolvers[k]);
        steps[k].assign(kAges, 0);
        rel[k].assign(kAges, 0);
        for (int t = 0; t < kAges; ++t)
            for (int ia = 1; ia < kAssetPoints; ++ia) {
                const double x = cashOnHand(*model, 0, t, 0, ia);
                const double c = x / D[t], a = x - c;
                if (a > model->aA[kAssetPoints - 1]) continue;
                const std::size_t at = RuleTable::offset({0, t, 0, 0, 0, ia, 0});
                const int j = kestrune::locate(model->aA, a, kAssetPoints);
                const double step = model->aA[j + 1] - model->aA[j];
                const double dev = std::fabs(model->savingsF[at] - a) / step;
                const double r = std::fabs(model->consumptionF[at] / c - 1);
                steps[k][t] = std::max(steps[k][t], dev);
                rel[k][t] = std::max(rel[k][t], r);
                if (t < kLastAge) {
                    worst[k][0] = std::max(worst[k][0], dev);
                    worst[k][1] = std::max(worst[k][1], r);
                }
            }
    }
    for (int t = 0; t < kAges; ++t)
        std::printf("%5d %16.4f %21.6f %14.6f %16.3e %21.3e %14.3e\n", t, steps[0][t], steps[1][t], steps[2][t],
                    rel[0][t], rel[1][t], rel[2][t]);
    for (int k = 0; k < kSolverCount; ++k)
        std::printf("%s_max_steps %.6f\n%s_max_rel_c %.3e\n", kestrune::solverName(kSolvers[k]), worst[k][0],
                    kestrune::solverName(kSolvers[k]), worst[k][1]);
    return 0;
}

double meanAssetsAt80(const Model& model, const std::string& io, const ModelInputs& in) {
    const SampleSize size = sampleSize(io, in);
    SampleInputs sampleIn = loadSampleInputs(io, size);
    const int numSim = model.par.numSim, T = model.par.numSimPeriods;
    auto view = [&](kestrune::Matrix& m) { return kestrune::rowPointers(m.data.data(), T + 1, numSim); };
    SimulationInputs sim{sampleIn.ztacdfsim96.data.data(), sampleIn.pisim96.data.data(), sampleIn.agesim96.data.data(),
                         sampleIn.asim96.data.data(),      view(sampleIn.healsimh),      view(sampleIn.healsimw),
                         view(sampleIn.marstatsimptr),     view(sampleIn.xicdfsim),      view(sampleIn.epscdfsim)};
    SimulationPanels panels = makePanels(numSim, T);
    simulate(model, sim, panels, 0, numSim);
    double sum = 0;
    long long n = 0;
    for (int i = 0; i < numSim; ++i)
        for (int t = 0; t <= T; ++t) {
            const double age = kestrune::storedWhole(sim.agesim96[i]) + t;
            const double a = panels.asstsim[t][i];
            if (age == 80 && a != -100000 && (t == T || sim.marstatsimMat[t][i] != 0)) {
                sum += a;
                ++n;
            }
        }
    return n ? sum / n : NAN;
}

int betaSweep(ModelInputs in, const std::string& io) {
    std::vector<double> series[kSolverCount];
    for (int k = 0; k <= 20; ++k) {
        in.prefvec.data[1] = 0.95 + 0.001 * k;
        auto model = buildModel(in);
        for (int n = 0; n < kSolverCount; ++n) {
            solveBy(*model, kSolvers[n]);
            series[n].push_back(meanAssetsAt80(*model, io, in));
        }
    }
    std::printf("#  beta        exact   exact_step   continuous  continuous_step          egm     egm_step\n");
    for (int k = 0; k <= 20; ++k) {
        std::printf("%7.3f", 0.95 + 0.001 * k);
        for (int n = 0; n < kSolverCount; ++n) {
            std::printf(" %12.2f", series[n][k]);
            if (k)
                std::printf(n == 1 ? " %16.2f" : " %12.2f", series[n][k] - series[n][k - 1]);
            else
                std::printf(n == 1 ? " %16s" : " %12s", "");
        }
        std::printf("\n");
    }
    for (int s = 0; s < kSolverCount; ++s) {
        std::vector<double> steps;
        int zero = 0;
        for (int k = 1; k <= 20; ++k) {
            const double d = std::fabs(series[s][k] - series[s][k - 1]);
            steps.push_back(d);
            if (d == 0) ++zero;
        }
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        const double median = 0.5 * (sorted[9] + sorted[10]);
        const char* name = kestrune::solverName(kSolvers[s]);
        std::printf("%s_zero_steps %d\n%s_max_over_median %.3f\n", name, zero, name, sorted.back() / median);
    }
    return 0;
}

// egm's rules at several thread counts, bit for bit.
int threadIdentity(const ModelInputs& in) {
    auto model = buildModel(in);
    std::vector<double> first;
    int differing = 0;
    for (int threads : {1, 2, 8, omp_get_num_procs()}) {
        omp_set_num_threads(threads);
        solveBy(*model, SolverKind::egm);
        std::vector<double> got;
        for (const RuleTable* t :
             {&model->valueF, &model->consumptionF, &model->medicalF, &model->outofpocketmedF, &model->savingsF})
            got.insert(got.end(), t->begin(), t->end());
        if (first.empty()) first = got;
        const bool same = std::memcmp(first.data(), got.data(), got.size() * sizeof(double)) == 0;
        differing += !same;
        std::printf("egm_threads_%d %s\n", threads, same ? "identical" : "DIFFERENT");
    }
    std::printf("egm_thread_counts_differing %d\n", differing);
    return differing == 0 ? 0 : 1;
}

// The demo's simulated moments under egm against the continuous solver's.
int moments(const std::string& io, int threads) {
    const Inputs inputs = loadInputs(io);
    kestrune::NamedMoments m[2];
    for (int k = 0; k < 2; ++k) {
        RunSettings settings;
        settings.threads = threads;
        settings.solver = k == 0 ? SolverKind::continuous : SolverKind::egm;
        settings.messages = [](std::string_view) {};
        const Results results = run(inputs, settings, kestrune::wholeRun());
        m[k] = kestrune::namedMoments(kestrune::computeMoments(momentSample(inputs, results), {}));
    }
    double worst = 0;
    std::string worstName;
    long long compared = 0;
    std::printf("# moment  living_person_periods  continuous  egm  relative_difference\n");
    for (std::size_t i = 0; i < m[0].names.size(); ++i) {
        const double a = m[0].values[i], b = m[1].values[i];
        const double rel = a == b ? 0 : std::fabs(b - a) / std::max(std::fabs(a), 1e-300);
        std::printf("%s %lld %.10g %.10g %.3e\n", m[0].names[i].c_str(), m[0].cells[i], a, b, rel);
        if (m[0].cells[i] < 50 || !std::isfinite(a)) continue;
        ++compared;
        if (rel > worst) worst = rel, worstName = m[0].names[i];
    }
    std::printf("moments_compared %lld\nmoments_max_relative_difference %.3e (%s)\n", compared, worst,
                worstName.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: k45-continuous-bench speed|cake|beta|threads|moments IOFILES WORKDIR THREADS\n");
        return 2;
    }
    const std::string mode = argv[1], io = argv[2], work = argv[3];
    omp_set_num_threads(std::atoi(argv[4]));
    std::filesystem::create_directories(work);
    return kestrune::runGuarded("k45-continuous-bench", [&] {
        const ModelInputs in = loadModelInputs(io);
        if (mode == "speed") return speed(in);
        if (mode == "cake") return cake(in);
        if (mode == "beta") return betaSweep(in, io);
        if (mode == "threads") return threadIdentity(in);
        if (mode == "moments") return moments(io, std::atoi(argv[4]));
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    });
}
