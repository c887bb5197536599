// The continuous solver: consumption chosen anywhere between the lowest
// consumption point and cash on hand, next period's value between cash
// points from a monotone cubic Hermite interpolant whose slopes are the value
// function's own (the marginal utility of the chosen consumption).
//
// The value of a choice is u(h, c) + W(h, z, x - c): the continuation W of
// savings a (the discounted, survival-weighted bequest utility and expected
// next-period value) does not depend on cash on hand. For each (sex, period,
// income point) W and its one-sided slopes are computed from the model's
// shocks, taxes and floor at a fixed set of savings nodes, shared by the 16
// states (h, z): the cash grid's points and three points between each pair,
// and every point where the budget bends (a tax threshold reached by capital
// income, the estate-tax exemption, savings at which one next-period term
// leaves the floor). Between nodes W is the cubic Hermite interpolant of
// those values and slopes. Each state's choice at each cash point is then
// the best of: consuming everything, consuming the lowest point, a node, and
// every root of the first-order condition u'(c) = W'(x - c) in a node
// interval where it changes sign (the non-concave parts of the problem, where
// the floor binds for some shocks, give several).
#pragma once

#include <memory>
#include <vector>

#include "kestrune20/model.h"

namespace kestrune20 {

// Which constraint, if any, a state's choice sits on.
enum class ChoiceKind : unsigned char {
    kInterior = 0,  // the first-order condition holds
    kConsumeAll,    // no savings
    kLowest,        // the lowest consumption point
    kKink,          // a bend of the continuation (a one-sided optimum)
};

// The continuous solve's record beside the decision rules: the kind of every
// state's choice, in the consumption rule's index order [g][t][s][h][z][i].
struct ContinuousSolution {
    std::vector<ChoiceKind> kind;
    ChoiceKind at(int g, int t, int s, int h, int z, int i) const {
        return kind[decltype(Model::consumptionF)::offset({g, t, s, h, z, i})];
    }
};

// Throws InputError when the model has no continuous solution of this form:
// utility must rise with consumption in both health states (1 + delta > 0),
// nu must be positive, and with nu >= 1 the floor must be positive (utility
// is minus infinity at zero consumption). The messages name `solver` (the
// endogenous-grid solver has the same needs).
void checkContinuousModel(const Model& model, const char* solver = "continuous");

// The solver's work tables and the interpolants of the period solved last,
// kept from one period to the one before it.
class ContinuousSolver {
public:
    // Checks the model (checkContinuousModel) and makes the work tables.
    explicit ContinuousSolver(const Model& model);
    ~ContinuousSolver();
    ContinuousSolver(const ContinuousSolver&) = delete;
    ContinuousSolver& operator=(const ContinuousSolver&) = delete;

    // Solves every state of sex g in period t into valueF and consumptionF.
    // Each sex's periods come from 32 down, as backward induction takes
    // them (std::logic_error otherwise).
    void solvePeriod(Model& model, int g, int t);
    const ContinuousSolution& solution() const;

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Solves every state of both sexes, period 32 down to `lowest` (0: every
// period), into valueF and consumptionF (the savings rule is formed from them
// as for the exact solver), without messages.
ContinuousSolution solveContinuous(Model& model, int lowest = 0);

}  // namespace kestrune20
