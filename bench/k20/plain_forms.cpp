/*
 * Solves one period of a life-cycle model by brute force and prints the resulting tables as text.
 * For each state the solver tries the affordable consumption points, values each from period t + 1
 * of valueF, and stores the best value and choice at period t, so periods must be solved from the
 * last one back. The writer then reads the filled tables, and two thin wrappers give both steps
 * the signatures that the run expects.
 */
#include "plain_forms.h"

#include <cmath>
#include <memory>

#include "numerics/interp.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/description.h"

namespace kestrune20::plain {

double valueOfChoice(const Model& m, int g, int t, int s, int h, int z, int i, int j) {
    const Shocks& sh = m.shocks;
    const double a = m.xA[i] - m.consumA[j];
    double sum = 0;
    for (int k = 0; k < kReturnNodes; ++k)
        for (int hn = 0; hn < kHealthStates; ++hn)
            for (int zn = 0; zn < kZetaNodes; ++zn)
                for (int e = 0; e < kXiNodes; ++e) {
                    const double y = kestrune::afterTaxIncome(m.tax, a * sh.rorNodes[k] + m.incomeProfile(g, s, t + 1));
                    const double cost = std::exp((sh.zetaNodes[zn] + sh.xiNodes[e]) * m.hcLogSigma(g, hn, t + 1, s) +
                                                 m.hcLogMean(g, hn, t + 1, s));
                    const double w = (y + a) - cost;
                    // Cash below eMin is raised to eMin before the interpolation.
                    const double next = w > m.par.eMin ? w : m.par.eMin;
                    const double p = m.healthTransition(g, t, s, h, hn) * sh.zetaTrans[z * kZetaNodes + zn] *
                                     sh.rorTrans[k] * sh.xiTrans[e];
                    const double v =
                        kestrune::interpLinear(m.valueF.row(g, t + 1, s, hn, zn), m.xA.data(), next, kCashPoints);
                    // Floating-point sums depend on order, so changing the loop nesting or the
                    // order of these products can alter the last bits of the result.
                    sum = v * p + sum;
                }
    const double S = m.survivalProfile(g, t, h, s);
    // With S = 0.9 and beta = 0.95, the bequest weighs 0.095 and the expected next value 0.855.
    return (1 - S) * m.par.beta * m.bequestTable(i, j) + m.utilityTable(h, j) + m.par.beta * S * sum;
}

void solvePeriod(Model& model, int g, int t, int first, int last) {
    // An empty or reversed range gives zero tasks, so nothing is written.
    const int points = last > first ? last - first : 0;
    const int tasks = kIncomePoints * kHealthStates * kZetaNodes * points;
#pragma omp parallel for schedule(dynamic, 1)
    for (int n = 0; n < tasks; ++n) {
        // Richest cash points first: they try the most candidates.
        const int i = last - 1 - n / (kIncomePoints * kHealthStates * kZetaNodes);
        const int r = n % (kIncomePoints * kHealthStates * kZetaNodes);
        // z varies fastest, then h, then s: with 2 health states and 3 zeta nodes, r = 10 gives s
        // = 1, h = 1, z = 1.
        const int s = r / (kHealthStates * kZetaNodes), h = r / kZetaNodes % kHealthStates, z = r % kZetaNodes;
        double best = kNoChoiceValue;
        int bestJ = 0;
        for (int j = 0; j < kConsumptionPoints; ++j) {
            // Stopping here relies on consumA ascending; consuming exactly all cash is still
            // allowed.
            if (model.consumA[j] > model.xA[i]) break;
            const double v = valueOfChoice(model, g, t, s, h, z, i, j);
            // The strict comparison keeps the lowest j on a tie. If nothing beats kNoChoiceValue,
            // that value is stored with consumA[0].
            if (v > best) {
                best = v;
                bestJ = j;
            }
        }
        // Each n maps to its own state and only period t + 1 is read, so the threads need no lock.
        model.valueF(g, t, s, h, z, i) = best;
        model.consumptionF(g, t, s, h, z, i) = model.consumA[bestJ];
    }
}

void writeDecisionRules(const Model& model, const kestrune::RunOutput& output) {
    const char* names[3] = {textOutput("valueF.txt"), textOutput("consumptionF.txt"), textOutput("bequestSF.txt")};
    std::unique_ptr<kestrune::TextWriter> files[3];
    for (int f = 0; f < 3; ++f) files[f] = output.text(names[f]);
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= 0; --t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h) {
                    for (int z = 0; z < kZetaNodes; ++z) {
                        for (int x = 0; x < kCashPoints; ++x) {
                            files[0]->printf("%12.4f  ", model.valueF(g, t, s, h, z, x));
                            files[1]->printf("%12.4f  ", model.consumptionF(g, t, s, h, z, x));
                            files[2]->printf("%12.4f  ", bequestSF(model, g, t, s, h, z, x));
                        }
                        // One line holds all cash points of one z; a blank line closes each health
                        // state.
                        for (auto& f : files) f->put('\n');
                    }
                    for (auto& f : files) f->put('\n');
                }
    for (auto& f : files) f->commit();
}

void solvePeriodPlainly(Model& model, SolverWork&, int g, int t, int first, int last) {
    plain::solvePeriod(model, g, t, first, last);
}

void writeRuleText(const Model& model, const kestrune::RunOutput& output, const std::atomic<bool>*) {
    plain::writeDecisionRules(model, output);
}

}  // namespace kestrune20::plain
