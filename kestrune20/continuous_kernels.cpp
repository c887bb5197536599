// The kernels of a continuous run: the continuous solver period by period,
// the program's text writer, and the Euler-equation errors in accuracy.txt.
#include <memory>

#include "driver/accuracy.h"
#include "base/errors.h"
#include "kestrune20/continuous_solver.h"
#include "kestrune20/euler_errors.h"
#include "kestrune20/run.h"

namespace kestrune20 {

Kernels continuousKernels() {
    Kernels k = fastKernels();
    k.solver = kestrune::SolverKind::continuous;
    // The solver's interpolants pass from each period to the one before; a
    // run starts with men's last period.
    auto solver = std::make_shared<std::unique_ptr<ContinuousSolver>>();
    k.solvePeriod = [solver](Model& model, SolverWork&, int g, int t, int first, int last) {
        if (first != 0 || last != kCashPoints)
            throw kestrune::InputError("the continuous solver solves the whole cash-on-hand grid in one run");
        if (!*solver || (g == 0 && t == kPeriods - 1)) *solver = std::make_unique<ContinuousSolver>(model);
        (*solver)->solvePeriod(model, g, t);
    };
    k.reportSolve = [solver](const Model& model, const kestrune::RunOutput& output) {
        if (!*solver) return;
        // Staged with the run's other outputs, so that it is committed (and
        // owned) with them.
        kestrune::writeAccuracyReport(*output.text("accuracy.txt"),
                                      "kestrune20, continuous solver: Euler-equation errors by model period",
                                      eulerErrors(model, (*solver)->solution()));
    };
    return k;
}

}  // namespace kestrune20
