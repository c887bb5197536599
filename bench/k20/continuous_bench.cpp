// The continuous and endogenous-grid solvers' targets, measured beside the exact solver:
//   k20-continuous-bench cake THREADS [egm]     textbook cake eating against its closed form
//   k20-continuous-bench euler THREADS [egm]    Euler-equation errors on the demo inputs
//   k20-continuous-bench smooth THREADS [egm]   mean simulated assets at age 80 as beta moves
//   k20-continuous-bench speed THREADS [ROUNDS] solve wall times, exact, continuous and egm back to back
//   k20-continuous-bench threads A B [egm]      the solve at A and B threads, bit for bit
//   k20-continuous-bench moments THREADS        the demo's simulated moments, egm against continuous
//   k20-continuous-bench phases THREADS         a lean run's phases by solver
// The solver compared with the exact one is the continuous solver, or egm when named.
// Inputs are made in memory from the demo set (kestrune20-demo-inputs).
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "numerics/tax_bequest.h"
#include "formats/whole_number.h"
#include "kestrune20/description.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/demo_data.h"
#include "kestrune20/egm_solver.h"
#include "kestrune20/euler_errors.h"
#include "kestrune20/grids.h"
#include "kestrune20/inputs.h"
#include "kestrune20/moments.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/shocks.h"
#include "kestrune20/simulation.h"
#include "kestrune20/run.h"
#include "kestrune20/solver.h"

using namespace kestrune20;

namespace {

using Files = std::map<std::string, kestrune::Matrix>;
using kestrune_bench::now;

// Keying the matrices by file name lets a benchmark replace single inputs before a model is built
// from them.
Files demoFiles(int people, int periods) {
    DemoOptions o;
    o.people = people;
    o.periods = periods;
    Files files;
    for (auto& [name, m] : makeDemoInputs(o)) files[name] = std::move(m);
    return files;
}

// The input files of f in the run's input record (names that are no input file are left out).
Inputs inputsOf(const Files& f) {
    Inputs in;
    // The matrices are copied, so f can be changed and used again for another run.
    for (const auto& [name, m] : f)
        if (kestrune::Matrix* slot = inputMatrix(in, name)) *slot = m;
    return in;
}

ModelInputs modelInputs(const Files& f) { return inputsOf(f).model; }

std::unique_ptr<Model> prepare(const Files& f) { return buildModel(modelInputs(f)); }

// Every period by the exact solver, as the run solves them (no messages).
void solveExact(Model& m) {
    kestrune::RunReporter quiet([](std::string_view) {}, {});
    solve(m, kestrune::SolverKind::exact, kestrune::wholeRun(), quiet);
}

// The accurate solver under test: continuous, or egm.
bool egmChosen = false;
const char* accurateName() { return egmChosen ? "egm" : "continuous"; }
kestrune::SolverKind accurateKind() { return egmChosen ? kestrune::SolverKind::egm : kestrune::SolverKind::continuous; }
ContinuousSolution solveAccurate(Model& m) { return egmChosen ? solveEgm(m) : solveContinuous(m); }

// Cake eating: no income, mortality, taxes, bequests, return risk or medical
// shocks (medical costs are exp(0) = 1 every period), delta 0.
Files cakeFiles(double eMin, double nu) {
    Files f = demoFiles(20, 4);
    f.at(inputFile("prefvec.fmt")).data = {0, 0.97, nu, 0, 1};
    f.at(inputFile("asstvec.fmt")).data = {eMin, 0, 1e12, 0.02, 0};
    f.at(inputFile("swchvec.fmt")).data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return f;
}

// c_t = (x - H_N) / D_N with N periods left, H_N the present value of the
// remaining medical costs and D_N the annuity factor of consumption growing
// at (beta R)^(1/nu).
double closedForm(double x, int t, double beta, double nu, double R) {
    // In the last period N is 1, so H is 0, D is 1 and all of x is consumed. With two periods
    // left, R 1.02, beta 0.97 and nu 2, H is 0.980 and D is 1.975, so x = 1000 gives about 505.8.
    const int N = kPeriods - t;
    double H = 0, D = 0, q = std::pow(beta * R, 1 / nu) / R;
    // Starts at 1 because the current period's medical cost has already been taken out of cash on
    // hand.
    for (int k = 1; k < N; ++k) H += std::pow(R, -k);
    for (int k = 0; k < N; ++k) D += std::pow(q, k);
    return (x - H) / D;
}

// Width of the consumption grid's interval around c, the unit in which cake states its errors. On
// points 0, 10, 30, a c of 12 gives 20. A c outside the grid gets the first or last interval, as
// the bound on j keeps j + 1 inside the array; the points must ascend.
double gridStep(const Model& m, double c) {
    int j = 0;
    while (j + 2 < kConsumptionPoints && m.consumA[j + 1] <= c) ++j;
    return m.consumA[j + 1] - m.consumA[j];
}

int cake(int threads) {
    omp_set_num_threads(threads);
    for (double nu : {3.8, 2.0}) {
        const double eMin = 100;
        const Files f = cakeFiles(eMin, nu);
        auto exact = prepare(f), cont = prepare(f);
        solveExact(*exact);
        solveAccurate(*cont);
        const double R = 1.02, beta = 0.97;
        // Cash points where the closed form holds: consumption at least 10
        // times the floor, so that neither the floor nor the lowest
        // consumption point is worth anything.
        std::printf("cake eating, nu %.1f, eMin %.0f, beta %.2f, R %.2f (ages 0..31; cash points with c* >= 10 eMin)\n", nu,
                    eMin, beta, R);
        std::printf("%6s %12s %12s %12s %12s %8s\n", "period", "exact steps", "cont steps", "exact rel%", "cont rel%",
                    "points");
        double worstSteps[2] = {0, 0}, worstRel[2] = {0, 0};
        for (int t = 0; t + 1 < kPeriods; ++t) {
            double steps[2] = {0, 0}, rel[2] = {0, 0};
            int points = 0;
            for (int i = 0; i < kCashPoints; ++i) {
                const double x = exact->xA[i];
                const double c = closedForm(x, t, beta, nu, R);
                if (!(c >= 10 * eMin)) continue;
                ++points;
                const Model* ms[2] = {exact.get(), cont.get()};
                for (int k = 0; k < 2; ++k)
                    for (int h = 0; h < kHealthStates; ++h) {
                        const double got = ms[k]->consumptionF(0, t, 2, h, 0, i);
                        steps[k] = std::max(steps[k], std::fabs(got - c) / gridStep(*exact, c));
                        rel[k] = std::max(rel[k], std::fabs(got / c - 1));
                    }
            }
            std::printf("%6d %12.4f %12.5f %12.4f %12.5f %8d\n", t, steps[0], steps[1], 100 * rel[0], 100 * rel[1], points);
            for (int k = 0; k < 2; ++k) {
                worstSteps[k] = std::max(worstSteps[k], steps[k]);
                worstRel[k] = std::max(worstRel[k], rel[k]);
            }
        }
        std::printf("max over ages 0..31: exact %.4f steps (%.4f%%), %s %.5f steps (%.5f%%)\n\n", worstSteps[0],
                    100 * worstRel[0], accurateName(), worstSteps[1], 100 * worstRel[1]);
    }
    return 0;
}

int euler(int threads) {
    omp_set_num_threads(threads);
    auto m = prepare(demoFiles(20, 4));
    const ContinuousSolution sol = solveAccurate(*m);
    const double t0 = now();
    const std::vector<kestrune::EulerErrorSummary> acc = eulerErrors(*m, sol);
    const double t1 = now();
    kestrune::EulerErrorSummary all;
    std::printf("%6s %8s %10s %10s\n", "period", "points", "mean log10", "max log10");
    for (std::size_t t = 0; t < acc.size(); ++t) {
        std::printf("%6zu %8lld %10.3f %10.3f\n", t, acc[t].points, acc[t].meanLog10(), acc[t].maxLog10);
        all.merge(acc[t]);
    }
    long long kinds[4] = {0, 0, 0, 0};
    for (ChoiceKind k : sol.kind) ++kinds[static_cast<int>(k)];
    std::printf("%s: ", accurateName());
    std::printf("all periods: %lld interior points, mean log10 %.3f, max log10 %.3f (%.2f s)\n", all.points,
                all.meanLog10(), all.maxLog10, t1 - t0);
    std::printf("choices: interior %lld, consume all %lld, lowest %lld, kink %lld\n", kinds[0], kinds[1], kinds[2],
                kinds[3]);
    return 0;
}

// Mean simulated cash on hand and savings brought in (asstsim) of the living
// at age 80, from a whole run without files.
struct AgeMeans {
    double cash, assets;
    int people;
};

AgeMeans meansAt80(const Files& f, kestrune::SolverKind solver, int threads) {
    Inputs in;
    for (const auto& [name, m] : f) *inputMatrix(in, name) = m;
    RunSettings settings;
    settings.threads = threads;
    settings.solver = solver;
    settings.messages = [](std::string_view) {};
    const Results r = run(in, settings);
    const auto& status = r.panel(panelFile("mssim2.fmt")).data;
    const auto& cohsim = r.panel(panelFile("cohsim.fmt")).data;
    const auto& asstsim = r.panel(panelFile("asstsim.fmt")).data;
    const auto& age = in.sample.agesim96.data;
    double cash = 0, assets = 0;
    int people = 0;
    for (int t = 1; t <= r.numSimPeriods; ++t)
        for (int i = 0; i < r.numSim; ++i) {
            const std::size_t at = static_cast<std::size_t>(t) * r.numSim + i;
            if ((status[at] != 1 && status[at] != 2) || kestrune::storedWhole(age[i]) + t != 80) continue;
            cash += cohsim[at];
            assets += asstsim[at];
            ++people;
        }
    return {cash / people, assets / people, people};
}

// Mean assets at 80 for 21 values of beta from 0.95 to 0.97, both solvers.
int smooth(int threads) {
    omp_set_num_threads(threads);
    const Files base = demoFiles(3000, 10);  // the demo set of examples/kestrune20
    std::vector<AgeMeans> series[2];
    for (int k = 0; k <= 20; ++k) {
        Files f = base;
        f.at(inputFile("prefvec.fmt")).data[1] = 0.95 + 0.001 * k;
        series[0].push_back(meansAt80(f, kestrune::SolverKind::exact, threads));
        series[1].push_back(meansAt80(f, accurateKind(), threads));
    }
    const std::string assets = std::string(egmChosen ? "egm" : "cont") + " assets",
                      cash = std::string(egmChosen ? "egm" : "cont") + " cash";
    std::printf("%6s %14s %14s %14s %14s %8s\n", "beta", "exact assets", assets.c_str(), "exact cash", cash.c_str(),
                "people");
    for (int k = 0; k <= 20; ++k)
        std::printf("%6.3f %14.2f %14.2f %14.2f %14.2f %8d\n", 0.95 + 0.001 * k, series[0][k].assets,
                    series[1][k].assets, series[0][k].cash, series[1][k].cash, series[1][k].people);
    for (int which = 0; which < 2; ++which)
        for (int v = 0; v < 2; ++v) {
            std::vector<double> steps;
            for (int k = 1; k <= 20; ++k) {
                const AgeMeans &a = series[which][k - 1], &b = series[which][k];
                steps.push_back(v == 0 ? b.assets - a.assets : b.cash - a.cash);
            }
            std::vector<double> sorted;
            int zero = 0;
            for (double d : steps) {
                sorted.push_back(std::fabs(d));
                zero += d == 0;
            }
            std::sort(sorted.begin(), sorted.end());
            const double median = 0.5 * (sorted[9] + sorted[10]);
            std::printf("%s %s: steps without change %d, median |step| %.3f, smallest %.3f (%.2fx the median), "
                        "largest %.3f (%.2fx)\n",
                        which == 0 ? "exact     " : accurateName(), v == 0 ? "assets" : "cash  ", zero, median,
                        sorted.front(), sorted.front() / median, sorted.back(), sorted.back() / median);
        }
    return 0;
}

// The demo's moments by the continuous and the egm solver: the largest
// relative difference over the cells with at least 50 living person-periods.
kestrune::NamedMoments demoMoments(const Files& f, kestrune::SolverKind solver, int threads) {
    const Inputs in = inputsOf(f);
    RunSettings settings;
    settings.threads = threads;
    settings.solver = solver;
    settings.messages = [](std::string_view) {};
    const Results r = run(in, settings);
    return kestrune::namedMoments(kestrune::computeMoments(momentSample(in, r), {}));
}

int moments(int threads) {
    const Files f = demoFiles(3000, 10);  // the demo set of examples/kestrune20
    const kestrune::NamedMoments a = demoMoments(f, kestrune::SolverKind::continuous, threads);
    const kestrune::NamedMoments b = demoMoments(f, kestrune::SolverKind::egm, threads);
    double worst = 0;
    std::string worstName;
    int cells = 0;
    for (std::size_t k = 0; k < a.values.size(); ++k) {
        if (a.cells[k] < 50 || a.values[k] == 0) continue;
        ++cells;
        const double rel = std::fabs(b.values[k] / a.values[k] - 1);
        if (rel > worst) {
            worst = rel;
            worstName = a.names[k];
        }
    }
    std::printf("demo moments, egm against continuous: %d cells with >= 50 living person-periods, largest relative "
                "difference %.5f%% (%s)\n",
                cells, 100 * worst, worstName.c_str());
    return 0;
}

// A lean run's phases on the demo set of examples/kestrune20, by solver:
// the model record, the solve, the simulation.
int phases(int threads) {
    omp_set_num_threads(threads);
    const Files f = demoFiles(3000, 10);
    const Inputs in = inputsOf(f);
    kestrune::RunReporter quiet([](std::string_view) {}, {});
    for (kestrune::SolverKind solver :
         {kestrune::SolverKind::exact, kestrune::SolverKind::continuous, kestrune::SolverKind::egm}) {
        const double t0 = now();
        auto m = buildModel(in, quiet);
        const double t1 = now();
        solve(*m, solver, kestrune::wholeRun(), quiet);
        const double t2 = now();
        simulate(*m, in.sample, kestrune::wholeRun(), quiet);
        const double t3 = now();
        std::printf("%-10s model %.3f s, solve %.3f s, simulation %.3f s\n", kestrune::solverName(solver), t1 - t0,
                    t2 - t1, t3 - t2);
    }
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The three solves back to back, `repeat` rounds; the best and median of
// each and of the per-round ratios.
int speed(int threads, int repeat) {
    omp_set_num_threads(threads);
    const Files f = demoFiles(20, 4);
    std::vector<double> exact, cont, egm, contRatio, egmRatio, egmToCont;
    double euler = 0;
    for (int r = 0; r < repeat; ++r) {
        auto a = prepare(f), b = prepare(f), c = prepare(f);
        const double t0 = now();
        solveExact(*a);
        const double t1 = now();
        const ContinuousSolution sol = solveContinuous(*b);
        const double t2 = now();
        solveEgm(*c);
        const double t3 = now();
        if (r == 0) {
            eulerErrors(*b, sol);
            euler = now() - t3;
        }
        exact.push_back(t1 - t0);
        cont.push_back(t2 - t1);
        egm.push_back(t3 - t2);
        contRatio.push_back((t2 - t1) / (t1 - t0));
        egmRatio.push_back((t3 - t2) / (t1 - t0));
        egmToCont.push_back((t3 - t2) / (t2 - t1));
        std::printf("round %d: exact %.3f s, continuous %.3f s (%.2fx exact), egm %.3f s (%.2fx exact, %.2fx continuous)\n",
                    r + 1, t1 - t0, t2 - t1, contRatio.back(), t3 - t2, egmRatio.back(), egmToCont.back());
    }
    auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("threads %d, %d rounds: best exact %.3f s, continuous %.3f s, egm %.3f s (best egm / best exact %.2f); "
                "median per-round ratios: continuous/exact %.2f, egm/exact %.2f, egm/continuous %.2f; Euler errors %.3f s\n",
                threads, repeat, best(exact), best(cont), best(egm), best(egm) / best(exact), median(contRatio),
                median(egmRatio), median(egmToCont), euler);
    return 0;
}

int threadCounts(int one, int other) {
    const Files f = demoFiles(20, 4);
    auto a = prepare(f), b = prepare(f);
    omp_set_num_threads(one);
    solveAccurate(*a);
    omp_set_num_threads(other);
    solveAccurate(*b);
    const bool same = std::memcmp(a->valueF.data(), b->valueF.data(), a->valueF.size() * sizeof(double)) == 0 &&
                      std::memcmp(a->consumptionF.data(), b->consumptionF.data(),
                                  a->consumptionF.size() * sizeof(double)) == 0;
    std::printf("%s solve at %d and %d threads: %s\n", accurateName(), one, other, same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: k20-continuous-bench cake|euler|smooth|speed|moments THREADS [egm] | threads A B [egm]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int threads = std::atoi(argv[2]);
    egmChosen = std::string(argv[argc - 1]) == "egm";
    if (mode == "cake") return cake(threads);
    if (mode == "euler") return euler(threads);
    if (mode == "speed") return speed(threads, argc > 3 ? std::atoi(argv[3]) : 1);
    if (mode == "smooth") return smooth(threads);
    if (mode == "moments") return moments(threads);
    if (mode == "phases") return phases(threads);
    if (mode == "threads" && argc > 3) return threadCounts(threads, std::atoi(argv[3]));
    std::fprintf(stderr, "k20-continuous-bench: unknown mode %s\n", mode.c_str());
    return 2;
}
