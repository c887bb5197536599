/*
 * Carries each sampled person forward through the solved savings rule, one period at a time, and
 * records assets, spending, transfers and shocks in panels indexed by period and individual.
 * simulate first settles the statuses and checks the inputs, then runs the individuals in
 * parallel, each thread writing only the columns of its own individuals. Periods must run in
 * ascending order, because each one leaves the next period's assets and zeta node in row t + 1 and
 * the current node in Person.
 */
#include "kestrune45/simulation.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "driver/input_reader.h"
#include "numerics/interp.h"
#include "driver/statuses.h"
#include "formats/whole_number.h"
#include "kestrune45/description.h"
#include "kestrune45/inputs.h"
#include "kestrune45/preferences.h"

namespace kestrune45 {

namespace {

// Node of a uniform draw on a cumulative row of nine values.
int drawNode(const double* cdf, double u) { return kestrune::interpWeight(cdf, u, kZetaNodes + 1).index; }

// Health state 0 or 1 of a stored value, or -1 when it is neither.
int healthState(double v) {
    // checkSimulationInputs turns a -1 into an error, which is why simulatePeriod can use the
    // result as a table index without testing it.
    const double h = kestrune::storedWhole(v);
    if (h == 0) return 0;
    if (h == 1) return 1;
    return -1;
}

// Model age offset of an individual (age in period 0 minus the first model age).
double ageOffset(const Model& model, double age) { return kestrune::storedWhole(age) - model.par.ageMin; }

[[noreturn]] void reject(int i, int t, const std::string& what) {
    throw kestrune::InputError("simulated individual " + std::to_string(i) + ", period " + std::to_string(t) +
                               ": " + what);
}

using kestrune::nonFiniteName;
using kestrune::shortNumber;

// Missing values are coded as NaN for people absent from a period; a value
// the simulation reads must be a number.
void requireFiniteInitial(const char* file, const double* v, int i) {
    if (!std::isfinite(v[i]))
        throw kestrune::FileError(file, "element " + std::to_string(i) + " (simulated individual " + std::to_string(i) +
                                            ") is " + nonFiniteName(v[i]) +
                                            "; the simulation reads it and needs a finite number");
}

// The element number is the distance from the start of period 0's row, which takes the rows to lie
// end to end in one buffer: with 1000 individuals, period 2 and individual 5 give element 2005.
void requireFiniteDraw(const char* file, const RowView& panel, int t, int i) {
    const double v = panel[t][i];
    if (!std::isfinite(v))
        throw kestrune::FileError(file, "element " + std::to_string(panel[t] + i - panel[0]) +
                                            " (simulated individual " + std::to_string(i) + ", period " +
                                            std::to_string(t) + ") is " + nonFiniteName(v) +
                                            "; the simulation reads it and needs a finite number");
}

// Also overwrites the sample's own status with 0, so a person who entered with status 3 reads as
// absent afterwards. Row T and mssim2 are left as they were, which is zero in panels fresh from
// makePanels.
void markNotSimulated(const SimulationInputs& in, SimulationPanels& p, int i, int T) {
    for (int t = 0; t < T; ++t) {
        in.marstatsimMat[t][i] = 0;
        for (Panel* x : {&p.ztaindxsim, &p.xiindxsim, &p.musim, &p.qsim}) (*x)[t][i] = kMissingIndex;
        for (Panel* x : {&p.totmedexsim, &p.oopmedexsim, &p.Medicaidsim, &p.transfersim, &p.ztasim, &p.xisim,
                         &p.conssim, &p.beqsim, &p.cohsim, &p.asstsim, &p.netIncomesim})
            (*x)[t][i] = kMissingAmount;
    }
}

// What one individual carries between periods. Only iz, g and h change after the start; g and h
// are set before their first use because the checks admit a simulated person only with status 1 or
// 2 in period 0.
struct Person {
    int iz = 0;        // current zeta node
    int js = 0;        // permanent-income bracket
    double ws = 0;     // weight of its lower point
    double offset = 0; // model age index of period 0
    int g = 0, h = 0;  // sex and health of the current period
};

// Expects asstsim[t][i] to be filled already, by simulate for period 0 and by the previous call
// after that. Writes row t + 1 as well, so the panels need one row more than there are periods.
void simulatePeriod(const Model& model, const SimulationInputs& in, SimulationPanels& p, int i, int t,
                    Person& person) {
    const Parameters& par = model.par;
    if (in.marstatsimMat[t][i] == 0) {
        // Savings of the last living period become the bequest. Next period's assets are then set
        // to missing, so if 500 was saved in period 3 and the person is dead from period 4, beqsim
        // holds 500 in period 4 and the missing amount from period 5 on.
        p.beqsim[t][i] = p.asstsim[t][i];
        in.marstatsimMat[t][i] = 0;
        for (Panel* x : {&p.totmedexsim, &p.oopmedexsim, &p.Medicaidsim, &p.transfersim, &p.xisim, &p.conssim,
                         &p.cohsim, &p.netIncomesim})
            (*x)[t][i] = kMissingAmount;
        for (Panel* x : {&p.xiindxsim, &p.musim, &p.qsim}) (*x)[t][i] = kMissingIndex;
        p.ztaindxsim[t + 1][i] = kMissingIndex;
        p.ztasim[t + 1][i] = kMissingAmount;
        p.asstsim[t + 1][i] = kMissingAmount;
        return;
    }

    const int tm = static_cast<int>(person.offset + t);  // checked to lie in 0 .. 32
    const double status = in.marstatsimMat[t][i];
    if (status == 1) {
        person.g = 0;
        person.h = healthState(in.healsimh[t][i]);
    } else if (status == 2) {
        person.g = 1;
        person.h = healthState(in.healsimw[t][i]);
    }  // any other living status keeps the previous period's sex and health
    const int g = person.g, h = person.h, iz = person.iz, js = person.js;
    const double ws = person.ws;

    p.ztasim[t][i] = model.zetaNodes[iz];
    // The transitory shock is drawn afresh each period and never carried over. In period 0 this
    // repeats the draw simulate has made, from the same number and so with the same result.
    const int ix = drawNode(model.xiCdf, in.xicdfsim[t][i]);
    p.xiindxsim[t][i] = ix;
    p.xisim[t][i] = model.xiNodes[ix];

    const double a = p.asstsim[t][i];
    // The weight belongs to the lower grid point: assets of 1250 between points 1000 and 2000 give
    // wa = 0.75.
    const kestrune::GridWeight aw = kestrune::interpWeight(model.aA, a, kAssetPoints);
    const int ja = aw.index;
    const double wa = aw.weight;

    // Tax is not linear in income, so it is taken at each of the two income points, as cashOnHand
    // does for the solver, and only the after-tax amounts are averaged.
    const double netIncome =
        ws * kestrune::afterTaxIncome(model.tax, par.mu_r * a + model.incomeProfile(g, js, tm)) +
        (1 - ws) * kestrune::afterTaxIncome(model.tax, par.mu_r * a + model.incomeProfile(g, js + 1, tm));
    p.netIncomesim[t][i] = netIncome;
    const double coh = a + netIncome;  // cash on hand before any floor transfer

    const double mu = ws * model.muM(g, tm, js, h, iz, ix) + (1 - ws) * model.muM(g, tm, js + 1, h, iz, ix);
    const double q = model.qM(g, tm, h);
    const double k = splitFactor(par, q, mu);
    const double F = getFloorSpending(par, q, mu);
    // With cash of 3000 and a floor of 5000, X is 5000, the transfer recorded below is 2000 and
    // nothing is saved.
    const double X = (coh < F) ? F : coh;

    // Interpolates over the four surrounding income and asset points, whose weights sum to 1: ws =
    // 0.25 and wa = 0.75 give 0.1875 and 0.5625 at the lower asset point, 0.0625 and 0.1875 at the
    // upper.
    auto S = [&](int sp, int b) { return model.savingsF(g, tm, sp, h, iz, b, ix); };
    double sav = (ws * S(js, ja)) * wa + ((1 - ws) * S(js + 1, ja)) * wa + (ws * S(js, ja + 1)) * (1 - wa) +
                 ((1 - ws) * S(js + 1, ja + 1)) * (1 - wa);
    // Interpolated savings may exceed what this person can afford, so they are capped to leave
    // switchCMin times the floor for spending: X = 8000, F = 5000 and a switch of 1 allow at most
    // 3000. On the floor the cap is not enough, since a switch of 0 would let the whole transfer
    // be saved; hence the separate zero.
    if (X - par.switchCMin * F < sav) sav = X - par.switchCMin * F;
    if (sav < 0) sav = 0;
    if (coh < F) sav = 0;

    // Splits the spending X - sav so that consumption plus k * c^nuOverOmega uses it up; the
    // second part is the out-of-pocket cost, and dividing it by q gives the total medical amount.
    const double c = getConsumption(par, k, X - sav);
    const double spend = k * std::pow(c, par.nuOverOmega);  // out-of-pocket cost of the medical goods

    p.musim[t][i] = mu;
    p.qsim[t][i] = q;
    p.cohsim[t][i] = X;
    p.conssim[t][i] = c;
    p.totmedexsim[t][i] = spend / q;
    p.transfersim[t][i] = X - coh;
    p.asstsim[t + 1][i] = sav;

    if (coh < F) {
        // The person pays what spending all own cash would buy; the floor program pays the rest.
        double own = 0;
        // Without positive cash there is nothing to split and the program bears the whole medical
        // cost. Otherwise it bears the difference: spend = 2000 and own = 1200 give 800, the
        // medical part of the transfer.
        if (coh > 0) {
            const double c1 = getConsumption(par, k, coh);
            own = k * std::pow(c1, par.nuOverOmega);
        }
        p.Medicaidsim[t][i] = spend - own;
        p.oopmedexsim[t][i] = own;
    } else {
        p.Medicaidsim[t][i] = 0;
        p.oopmedexsim[t][i] = spend;
    }

    // Each row of zetaCdf has one entry more than there are nodes, so the row of node 3 starts at
    // 27. The draw comes from row t + 1, which is why the sample's draws also need a row after the
    // last simulated period.
    person.iz = drawNode(&model.zetaCdf[iz * (kZetaNodes + 1)], in.epscdfsim[t + 1][i]);
    p.ztaindxsim[t + 1][i] = person.iz;
}

}  // namespace

// Each panel with its file (pairByFile puts them in the description's writing order).
constexpr PanelFile kPanelMembers[] = {
    {&SimulationPanels::asstsim, "asstsim.fmt"},
    {&SimulationPanels::cohsim, "cohsim.fmt"},
    {&SimulationPanels::netIncomesim, "netIncomesim.fmt"},
    {&SimulationPanels::ztaindxsim, "ztaindxsim.fmt"},
    {&SimulationPanels::xiindxsim, "xiindxsim.fmt"},
    {&SimulationPanels::ztasim, "ztasim.fmt"},
    {&SimulationPanels::xisim, "xisim.fmt"},
    {&SimulationPanels::totmedexsim, "totmedexsim.fmt"},
    {&SimulationPanels::oopmedexsim, "oopmedexsim.fmt"},
    {&SimulationPanels::Medicaidsim, "Medicaidsim.fmt"},
    {&SimulationPanels::conssim, "conssim.fmt"},
    {&SimulationPanels::beqsim, "beqsim.fmt"},
    {&SimulationPanels::mssim2, "mssim2.fmt"},
    {&SimulationPanels::qsim, "_qsim.fmt"},
    {&SimulationPanels::musim, "_musim.fmt"},
    {&SimulationPanels::transfersim, "transfersim.fmt"},
};

// constinit has the table built at compile time, so no other static initialiser can find it empty.
constinit const kestrune::PanelTable<SimulationPanels, 16> kPanelFiles = kestrune::pairByFile(kPanelMembers, described::kDescription.panels);

SimulationPanels makePanels(int numSim, int numSimPeriods) {
    SimulationPanels panels;
    // The driver checks that (numSimPeriods + 1) * numSim fits.
    for (const PanelFile& f : kPanelFiles) panels.*f.panel = kestrune::makePanel(numSimPeriods, numSim);
    return panels;
}

void prepareStatuses(const Model& model, SimulationInputs& in, int iSimmin, int iSimmax) {
    kestrune::settleStatuses(in.marstatsimMat.data(), in.agesim96, model.par.switchMor, model.par.ageMin, kAges,
                             model.par.numSimPeriods, iSimmin, iSimmax);
}

void checkSimulationInputs(const Model& model, const SimulationInputs& in, int iSimmin, int iSimmax) {
    const int T = model.par.numSimPeriods;
    const RowView& ms = in.marstatsimMat;
    for (int i = iSimmin; i < iSimmax; ++i) {
        const double s0 = ms[0][i];
        // Nothing else is read for these people, so missing values in their data are accepted. The
        // test must admit the same people as the one in simulate.
        if (s0 == 0 || s0 == 3) continue;
        if (s0 != 1 && s0 != 2)
            reject(i, 0, "marital status " + shortNumber(s0) + " in mstatsim.fmt is none of 0, 1, 2, 3");
        requireFiniteInitial(inputFile("pisim96.fmt"), in.pisim96, i);
        requireFiniteInitial(inputFile("agesim96.fmt"), in.agesim96, i);
        requireFiniteInitial(inputFile("asim96.fmt"), in.asim96, i);
        requireFiniteInitial(inputFile("ztacdfsim96.fmt"), in.ztacdfsim96, i);
        requireFiniteDraw(inputFile("xicdfsim.fmt"), in.xicdfsim, 0, i);
        const double offset = ageOffset(model, in.agesim96[i]);
        for (int t = 0; t < T; ++t) {
            const double status = ms[t][i];
            // Relies on prepared statuses, where death is final. Draws and health after it may be
            // missing, since simulatePeriod returns before reading them.
            if (status == 0) break;  // dead from here on
            const double tm = offset + t;
            // Written as a negated range so that a NaN index is refused too. Someone aged 72 with
            // a first model age of 70 starts at index 2 and passes 32 in period 31.
            if (!(tm >= 0 && tm <= kLastAge))
                reject(i, t,
                       "model age index " + shortNumber(tm) + " (age " + shortNumber(kestrune::storedWhole(in.agesim96[i]) + t) +
                           ", first model age " + std::to_string(model.par.ageMin) + ") lies outside 0 .. " +
                           std::to_string(kLastAge));
            // Another living status reads no health file, because the person keeps the sex and
            // health of the period before.
            const char* file = status == 1   ? inputFile("healsimh.fmt")
                               : status == 2 ? inputFile("healsimw.fmt")
                                             : nullptr;
            if (file) {
                const double v = (status == 1) ? in.healsimh[t][i] : in.healsimw[t][i];
                if (healthState(v) < 0) reject(i, t, "health " + shortNumber(v) + " in " + file + " is neither 0 nor 1");
            }
            requireFiniteDraw(inputFile("xicdfsim.fmt"), in.xicdfsim, t, i);
            requireFiniteDraw(inputFile("epscdfsim.fmt"), in.epscdfsim, t + 1, i);  // the zeta draw into period t + 1
        }
    }
}

void simulate(const Model& model, SimulationInputs& in, SimulationPanels& out, int iSimmin, int iSimmax) {
    prepareStatuses(model, in, iSimmin, iSimmax);
    checkSimulationInputs(model, in, iSimmin, iSimmax);
    // An exception may not leave an OpenMP parallel region, so whatever can be refused has to be
    // refused before the loop.
    requireCurvatures(model.par);  // nothing below throws
    const int T = model.par.numSimPeriods;

#pragma omp parallel for schedule(dynamic, 16)
    for (int i = iSimmin; i < iSimmax; ++i) {
        const double s0 = in.marstatsimMat[0][i];
        if (s0 == 3 || s0 == 0) {
            markNotSimulated(in, out, i, T);
            continue;
        }
        Person person;
        // The first node comes from the stationary distribution, the later ones from the
        // transition row of the node before.
        person.iz = drawNode(model.zetaStatCdf, in.ztacdfsim96[i]);
        out.ztaindxsim[0][i] = person.iz;
        out.ztasim[0][i] = model.zetaNodes[person.iz];
        const int ix = drawNode(model.xiCdf, in.xicdfsim[0][i]);
        out.xiindxsim[0][i] = ix;
        out.xisim[0][i] = model.xiNodes[ix];
        // Starts the chain of assets; from here on each period writes the next one's.
        out.asstsim[0][i] = in.asim96[i];
        const kestrune::GridWeight pw = kestrune::interpWeight(model.incomeA, in.pisim96[i], kIncomePoints);
        person.js = pw.index;
        person.ws = pw.weight;
        person.offset = ageOffset(model, in.agesim96[i]);
        for (int t = 0; t < T; ++t) {
            simulatePeriod(model, in, out, i, t, person);
            out.mssim2[t][i] = in.marstatsimMat[t][i];
        }
        // The period loop stops at T - 1, so the status of the extra last row is copied here.
        out.mssim2[T][i] = in.marstatsimMat[T][i];
    }
}

}  // namespace kestrune45
