// The endogenous-grid solver: the continuation W of savings (as the
// continuous solver tabulates it, on fewer savings nodes) read backwards.
// At each savings node a_k the first-order condition u'(c) = W'(a_k)
// inverts to the consumption c_k that chose a_k, and so to the cash on hand
// x_k = a_k + c_k that chose it: one power per node and state, no search.
// Between nodes the choice is interpolated linearly in cash on hand.
//
// The floor makes the problem non-concave: W's slope jumps up at each
// savings level where a next-period term leaves the floor, and between such
// bends W can curve upwards, so x_k falls back as a_k rises and several
// savings levels answer the same cash on hand. Only the runs where x_k rises
// are local maxima; the upper envelope of those runs, of the bends where W's
// slope drops (a tax bracket, the estate-tax exemption: the choice sits on
// the bend for a range of cash on hand), and of the corners (consume
// everything, the floor's and borrowing corner; the lowest consumption
// point) compared by their values at each cash point gives the maximiser.
#pragma once

#include <memory>

#include "kestrune20/continuous_solver.h"
#include "kestrune20/model.h"

namespace kestrune20 {

class EgmSolver {
public:
    // Checks the model (as the continuous solver does) and makes the work tables.
    explicit EgmSolver(const Model& model);
    ~EgmSolver();
    EgmSolver(const EgmSolver&) = delete;
    EgmSolver& operator=(const EgmSolver&) = delete;

    // Solves every state of sex g in period t into valueF and consumptionF,
    // each sex's periods from 32 down (std::logic_error otherwise).
    void solvePeriod(Model& model, int g, int t);
    // The kind of every choice, as the continuous solver records them.
    const ContinuousSolution& solution() const;

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Solves every state of both sexes, period 32 down to `lowest`, into valueF
// and consumptionF, without messages.
ContinuousSolution solveEgm(Model& model, int lowest = 0);

}  // namespace kestrune20
