/*
 * Solves states by trying the affordable asset candidates in turn and writes the stored rules as
 * text. The search itself is one template, which takes the floor spending and a way to get each
 * candidate's expected value, so the two single-state forms differ only in where those come from.
 * The age solver first fills the scratch tables with floor spending and expected values, then
 * searches the states in parallel from those tables and stores each rule in the model. The writer
 * later walks the same rule tables in storage order.
 */
#include "plain_forms.h"

#include <cmath>
#include <memory>

#include "kestrune45/description.h"
#include "kestrune45/preferences.h"

namespace kestrune45::plain {

namespace {

// Leaves floorSpending and ev at their initial values. solveAge sets both from its scratch tables
// before searching, while solveStateStraightforward hands gridSearch its own sources instead.
StateInputs stateInputs(const Model& model, int g, int t, int s, int h, int iz, int ia, int ix) {
    const Parameters& par = model.par;
    const double q = model.qM(g, t, h);
    const double surv = model.survivalProfile(g, t, h, s);
    StateInputs in{};
    in.cash = cashOnHand(model, g, t, s, ia);
    in.q = q;
    in.betaSurv = par.beta * surv;
    // Survival and death split the discount factor between them: with beta 0.96 and surv 0.9 the
    // weights are 0.864 and 0.096, which add up to beta.
    in.deathWeight = (1 - surv) * par.beta;
    in.mu = model.muM(g, t, s, h, iz, ix);
    in.k = splitFactor(par, q, in.mu);
    return in;
}

}  // namespace

namespace {

// The grid search as written: floor spending F, and ev(ja) the expected value
// of each candidate, however it is obtained.
template <class ExpectedValue>
StateRule gridSearch(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in, double F,
                     ExpectedValue ev) {
    const double cash = in.cash, k = in.k;
    StateRule best{kRejected, -1, -1, -1, aA[0]};
    // Cash below the floor skips the search and keeps candidate 0. Consumption and medical care
    // come from spending F, but out-of-pocket spending is worked out from the state's own cash.
    // Written as a negation, the test also sends a NaN cash here.
    if (!(cash >= F)) {
        const double c1 = getConsumption(par, k, cash);
        const double o = k * std::pow(c1, par.nuOverOmega);
        const double c = getConsumption(par, k, F);
        const double m = k * std::pow(c, par.nuOverOmega) / in.q;
        const double u = getUtility(par, c, m, in.mu);
        return {in.betaSurv * ev(0) + u + in.deathWeight * beqUtilA[0], c, m, o, aA[0]};
    }
    for (int ja = 0; ja < kAssetPoints; ++ja) {
        // Stopping instead of skipping relies on aA being ascending. With cash 10, F 2 and
        // switchCMin 0.5, assets of 8 leave 1 above the reserve and are tried with X = 2, while
        // assets of 9 leave 0 and end the scan. If candidate 0 already fails, the rejected rule
        // with its -1 entries is returned.
        if (cash - aA[ja] - F * par.switchCMin <= 0) break;
        const double X = cash - aA[ja];
        const double c = getConsumption(par, k, X);
        const double o = k * std::pow(c, par.nuOverOmega);
        const double m = o / in.q;
        const double u = getUtility(par, c, m, in.mu);
        const double v = in.betaSurv * ev(ja) + u + in.deathWeight * beqUtilA[ja];
        // The strict comparison keeps the lowest index among equal values; the branch-and-bound
        // search has to reproduce that tie rule.
        if (v > best.value) best = {v, c, m, o, aA[ja]};
    }
    return best;
}

}  // namespace

StateRule solveState(const Parameters& par, const double* aA, const double* beqUtilA, const StateInputs& in) {
    return gridSearch(par, aA, beqUtilA, in, in.floorSpending, [&](int ja) { return in.ev[ja]; });
}

StateRule solveStateStraightforward(const Model& model, int g, int t, int s, int h, int iz, int ia, int ix) {
    const StateInputs in = stateInputs(model, g, t, s, h, iz, ia, ix);
    const double F = getFloorSpending(model.par, in.q, in.mu);
    return gridSearch(model.par, model.aA, model.beqUtilA, in, F, [&](int ja) {
        return t == kLastAge ? 0.0 : getExpectedValue(model, ja, t, g, h, s, iz);
    });
}

void solveAge(Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch) {
    const Parameters& par = model.par;
    constexpr int kSlices = kIncomePoints * kHealthStates * kZetaNodes;
#pragma omp parallel for schedule(static)
    // One flat index covers all four dimensions, with ix running fastest. If the counts of ix, iz
    // and h were 3, 2 and 2, n = 17 would give ix 2, iz 1, h 0, s 1. Each n has its own cell, so
    // the threads share no writes.
    for (int n = 0; n < kSlices * kXiNodes; ++n) {
        const int ix = n % kXiNodes, iz = n / kXiNodes % kZetaNodes;
        const int h = n / (kXiNodes * kZetaNodes) % kHealthStates, s = n / (kXiNodes * kZetaNodes * kHealthStates);
        scratch.floorSpending(s, h, iz, ix) = getFloorSpending(par, model.qM(g, t, h), model.muM(g, t, s, h, iz, ix));
    }
#pragma omp parallel for schedule(static)
    for (int n = 0; n < kSlices * kAssetPoints; ++n) {
        const int ja = n % kAssetPoints, iz = n / kAssetPoints % kZetaNodes;
        const int h = n / (kAssetPoints * kZetaNodes) % kHealthStates, s = n / (kAssetPoints * kZetaNodes * kHealthStates);
        scratch.expectedValue(s, h, iz, ja) = t == kLastAge ? 0.0 : getExpectedValue(model, ja, t, g, h, s, iz);
    }
    const int assets = aHi - aLo;
#pragma omp parallel for schedule(dynamic, 8)
    // Chunks are handed out dynamically because the cost of a state varies: low cash ends the scan
    // early or takes the floor branch.
    for (int n = 0; n < kSlices * kXiNodes * assets; ++n) {
        // Assets run downwards from aHi - 1 to aLo: for the range [2, 5) the order is 4, 3, 2.
        const int ix = n % kXiNodes, ia = aHi - 1 - n / kXiNodes % assets;
        const int slice = n / (kXiNodes * assets);
        const int iz = slice % kZetaNodes, h = slice / kZetaNodes % kHealthStates, s = slice / (kZetaNodes * kHealthStates);
        StateInputs in = stateInputs(model, g, t, s, h, iz, ia, ix);
        in.floorSpending = scratch.floorSpending(s, h, iz, ix);
        in.ev = scratch.expectedValue.row(s, h, iz);
        // The qualifier is needed because the argument types would otherwise also bring in
        // kestrune45::solveState, which accepts the same arguments.
        const StateRule r = plain::solveState(par, model.aA, model.beqUtilA, in);
        storeRule(model, RuleTable::offset({g, t, s, h, iz, ia, ix}), r);
    }
}

void writeDecisionRules(const Model& model, const kestrune::RunOutput& output) {
    const char* names[5] = {textOutput("valueF.txt"), textOutput("consumptionF.txt"), textOutput("medicalF.txt"),
                            textOutput("outofpocketmedF.txt"), textOutput("savingsF.txt")};
    std::unique_ptr<kestrune::TextWriter> files[5];
    for (int f = 0; f < 5; ++f) files[f] = output.text(names[f]);
    // Row n of each of the five files belongs to the same state, so the files can be read side by
    // side.
    for (std::size_t n = 0; n < RuleTable::size(); ++n) {
        files[0]->printf("%22.20f \n", model.valueF[n]);
        files[1]->printf("%22.20f \n", model.consumptionF[n]);
        files[2]->printf("%22.20f \n", model.medicalF[n]);
        files[4]->printf("%22.20f \n", model.savingsF[n]);
        files[3]->printf("%22.20f \n", model.outofpocketmedF[n]);
    }
    // Commits start only after every row has gone to all five writers.
    for (auto& f : files) f->commit();
}

void writeRuleText(const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter&) {
    plain::writeDecisionRules(model, output);
}

}  // namespace kestrune45::plain
