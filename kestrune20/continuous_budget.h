// The budget of one (sex, period, income point) as the continuous solver and
// its accuracy report see it: next period's income, medical costs and
// transition weights, resources as a function of savings with their slope,
// and the savings at which the budget bends.
#pragma once

#include <vector>

#include "numerics/tax_bequest.h"
#include "kestrune20/model.h"

namespace kestrune20 {

constexpr int stateIndexOf(int h, int z) { return h * kZetaNodes + z; }

struct ContinuationTerms {
    double income = 0;                                         // pre-tax income of t + 1
    double medical[kHealthStates][kZetaNodes][kXiNodes] = {};  // medical costs of t + 1 by (h', z', e)
    double health[kHealthStates][kHealthStates] = {};          // probability of health h' given h
    double deathWeight[kHealthStates] = {};                    // (1 - S) * beta
    double survivalWeight[kHealthStates] = {};                 // beta * S

    // Next period's cash before medical costs at return node k, out of
    // savings a: savings plus after-tax income including the return.
    double resources(const Model& model, int k, double a) const {
        return kestrune::afterTaxIncome(model.tax, a * model.shocks.rorNodes[k] + income) + a;
    }
    // Its slope in savings, with the tax bracket of savings a.
    double resourceSlope(const Model& model, int k, double a) const;
};

ContinuationTerms continuationTerms(const Model& model, int g, int t, int s);

// The share of a pre-tax income's last dollar kept after tax (0 below zero
// income, where after-tax income is fixed at -1).
double keptShare(const kestrune::TaxSchedule& tax, double income);

// The slope of the bequest utility of savings a, with the estate-tax bracket
// of savings `side` (a point beside a, so that the exemption gives each side
// its own slope).
double bequestSlope(const kestrune::BequestSettings& beq, double a, double side);

// Appends the savings in (0, aMax) at which the budget bends: capital income
// reaching zero or a tax threshold at either return node, the estate-tax
// exemption, and for each next-period term the savings above which its cash
// on hand leaves the floor.
void appendBudgetBends(const Model& model, const ContinuationTerms& ct, double aMax, std::vector<double>& out);

}  // namespace kestrune20
