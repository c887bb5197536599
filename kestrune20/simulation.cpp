/*
 * Runs sampled individuals forward through a solved consumption rule and records each period's
 * shocks, costs, income, savings and consumption in panels. makeSimulatedPanels allocates the
 * panels and seeds initial cash on hand, which must happen before simulate reads it. simulate
 * first settles the statuses in place inside the inputs, then handles individuals in parallel.
 * Within one individual the periods run strictly in order, because savings and the persistent
 * shock's index are read back from the previous row of the output panels.
 */
#include "kestrune20/simulation.h"

#include <cmath>

#include "numerics/interp.h"
#include "driver/statuses.h"
#include "numerics/tax_bequest.h"
#include "formats/whole_number.h"

namespace kestrune20 {

// Each panel with its file (pairByFile puts them in the description's writing order).
constexpr PanelFile kPanelMembers[] = {
    {&SimulatedPanels::cohsim, "cohsim.fmt"},
    {&SimulatedPanels::asstsim, "asstsim.fmt"},
    {&SimulatedPanels::netIncomesim, "netIncomesim.fmt"},
    {&SimulatedPanels::ztasim, "ztasim.fmt"},
    {&SimulatedPanels::ztaindexsim, "ztaindexsim.fmt"},
    {&SimulatedPanels::xisim, "xisim.fmt"},
    {&SimulatedPanels::xiindexsim, "xiindexsim.fmt"},
    {&SimulatedPanels::Medicaidsim, "Medicaidsim.fmt"},
    {&SimulatedPanels::medexsim, "medexsim.fmt"},
    {&SimulatedPanels::conssim, "conssim.fmt"},
    {&SimulatedPanels::beqsim, "beqsim.fmt"},
    {&SimulatedPanels::mssim2, "mssim2.fmt"},
    {&SimulatedPanels::transfersim, "transfersim.fmt"},
};

// constinit forces the pairing to happen at compile time, so the table is ready before any dynamic
// initialisation. The 13 has to agree with the entries of kPanelMembers.
constinit const kestrune::PanelTable<SimulatedPanels, 13> kPanelFiles = kestrune::pairByFile(kPanelMembers, described::kDescription.panels);

SimulatedPanels makeSimulatedPanels(const Parameters& par, const SimulationInputs& sim) {
    SimulatedPanels out;
    // Allocation goes through the table, so a panel that is not listed there would stay
    // unallocated.
    for (const PanelFile& f : kPanelFiles) out.*f.panel = kestrune::makePanel(par.numSimPeriods, par.numSim);
    for (int i = 0; i < par.numSim; ++i) out.cohsim[0][i] = sim.cohsim96.data[i];
    return out;
}

void settleStatuses(double* const* marstatsimMat, const double* agesim96, const Parameters& par, int iSimmin,
                    int iSimmax) {
    kestrune::settleStatuses(marstatsimMat, agesim96, par.switchMor, par.ageMin, kPeriods, par.numSimPeriods, iSimmin,
                             iSimmax);
}

// Blends two cash interpolations linearly: with ws = 0.75, low = 10 and high = 14 the result is 14
// * 0.25 + 10 * 0.75 = 11. Row js + 1 is read whatever the weight, so js must be below the last
// income point.
double ruleConsumption(const Model& model, int g, int tm, int h, int z, double x, int js, double ws) {
    const double low = kestrune::interpLinear(model.consumptionF.row(g, tm, js, h, z), model.xA.data(), x, kCashPoints);
    const double high =
        kestrune::interpLinear(model.consumptionF.row(g, tm, js + 1, h, z), model.xA.data(), x, kCashPoints);
    const double lowPart = low * ws;
    return high * (1 - ws) + lowPart;
}

namespace {

// Turns a uniform draw into a shock node by finding its bracket in a cumulative table. The xi
// table is searched over the same kZetaNodes + 1 entries as the zeta rows.
int nodeIndex(const double* cdf, double u) { return kestrune::interpWeight(cdf, u, kZetaNodes + 1).index; }

// Non-owning pointers into the SimulationInputs, which must outlive this. Writes through
// marstatsimMat change the caller's statuses, even where the struct is passed as const.
struct SampleViews {
    const double* ztacdfsim96;
    const double* pisim96;
    const double* agesim96;
    std::vector<double*> healsimh, healsimw, marstatsimMat, xicdfsim, epscdfsim;
};

// Blanks rows 0 .. last - 1 of column i, statuses included; mssim2 is not touched.
void markNotSimulated(SimulatedPanels& out, double* const* marstatsimMat, int i, int last) {
    Panel* amounts[] = {&out.medexsim, &out.Medicaidsim, &out.ztasim, &out.xisim,         &out.conssim,
                        &out.beqsim,   &out.cohsim,      &out.asstsim, &out.netIncomesim, &out.transfersim};
    for (int t = 0; t < last; ++t) {
        marstatsimMat[t][i] = 0;
        out.ztaindexsim[t][i] = kMissingIndex;
        out.xiindexsim[t][i] = kMissingIndex;
        for (Panel* p : amounts) (*p)[t][i] = kMissingAmount;
    }
}

void simulateIndividual(const Model& model, const SampleViews& in, const double* rorshk, SimulatedPanels& out, int i) {
    const Parameters& par = model.par;
    const Shocks& sh = model.shocks;
    const int last = par.numSimPeriods;
    double* const* status = in.marstatsimMat.data();

    // Statuses 0 and 3 at the start have no living first period to simulate from.
    if (status[0][i] == 3 || status[0][i] == 0) {
        markNotSimulated(out, status, i, last);
        return;
    }

    // Period 0: the initial shocks and consumption out of the given cash on hand.
    int z = nodeIndex(sh.zetaStatCdf.data(), in.ztacdfsim96[i]);
    int e = nodeIndex(sh.xiCdf.data(), in.xicdfsim[0][i]);
    // The index is stored as well as the node's value because the next period picks its transition
    // row by it.
    out.ztaindexsim[0][i] = z;
    out.ztasim[0][i] = sh.zetaNodes[z];
    out.xiindexsim[0][i] = e;
    out.xisim[0][i] = sh.xiNodes[e];
    const kestrune::GridWeight income = kestrune::interpWeight(model.incomeA.data(), in.pisim96[i], kIncomePoints);
    // The income bracket and weight are fixed here and reused in every later period.
    const int js = income.index;
    const double ws = income.weight;
    // The period offset, checked to keep every living period within the model.
    const int d = static_cast<int>(kestrune::storedWhole(in.agesim96[i]) - par.ageMin);
    int g = 0, h = 0;
    if (status[0][i] == 1) {
        g = 0;
        h = kestrune::storedInt(in.healsimh[0][i]);
    } else {
        g = 1;
        h = kestrune::storedInt(in.healsimw[0][i]);
    }
    out.conssim[0][i] = ruleConsumption(model, g, d, h, z, out.cohsim[0][i], js, ws);

    // The loop includes row last, so statuses and draws need numSimPeriods + 1 rows.
    for (int t = 1; t <= last; ++t) {
        if (status[t][i] == 0) {
            // Dead: the savings out of the last living period are the bequest.
            for (Panel* p : {&out.medexsim, &out.Medicaidsim, &out.ztasim, &out.xisim, &out.conssim, &out.asstsim,
                             &out.netIncomesim, &out.transfersim})
                (*p)[t][i] = kMissingAmount;
            out.ztaindexsim[t][i] = kMissingIndex;
            out.xiindexsim[t][i] = kMissingIndex;
            // Only the first period of death follows a living row; later ones subtract one missing
            // amount from another.
            out.beqsim[t][i] = out.cohsim[t - 1][i] - out.conssim[t - 1][i];
            out.cohsim[t][i] = kMissingAmount;
        } else {
            // Needs a living period t - 1, whose index is not the missing marker. settleStatuses
            // secures this by keeping the dead dead.
            const int zPrev = kestrune::storedInt(out.ztaindexsim[t - 1][i]);
            // Someone starting 4 above ageMin has d = 4 and uses model period 7 at t = 3.
            const int tm = d + t;
            // A status other than 1 or 2 keeps last period's sex and health.
            if (status[t][i] == 1) {
                g = 0;
                h = kestrune::storedInt(in.healsimh[t][i]);
            } else if (status[t][i] == 2) {
                g = 1;
                h = kestrune::storedInt(in.healsimw[t][i]);
            }
            // zetaCdf is flattened with kZetaNodes + 1 entries per row, so zPrev = 2 starts at 2 *
            // (kZetaNodes + 1).
            z = nodeIndex(&sh.zetaCdf[zPrev * (kZetaNodes + 1)], in.epscdfsim[t][i]);
            e = nodeIndex(sh.xiCdf.data(), in.xicdfsim[t][i]);
            out.ztaindexsim[t][i] = z;
            out.ztasim[t][i] = sh.zetaNodes[z];
            out.xiindexsim[t][i] = e;
            out.xisim[t][i] = sh.xiNodes[e];

            // Medical costs from the interpolated moments of log costs.
            const double M = ws * model.hcLogMean(g, h, tm, js) + (1 - ws) * model.hcLogMean(g, h, tm, js + 1);
            const double V = ws * model.hcLogSigma(g, h, tm, js) + (1 - ws) * model.hcLogSigma(g, h, tm, js + 1);
            // V scales the sum of both shocks; when they sum to zero the cost is exp(M).
            const double m = std::exp(M + V * (sh.zetaNodes[z] + sh.xiNodes[e]));

            const double a = out.cohsim[t - 1][i] - out.conssim[t - 1][i];
            // Return and interpolated income are taxed together. The savings themselves are not
            // income and are added back untaxed in the next step.
            const double y = kestrune::afterTaxIncome(model.tax, a * rorshk[t] + ws * model.incomeProfile(g, js, tm) +
                                                                     (1 - ws) * model.incomeProfile(g, js + 1, tm));
            const double cash = a + y;

            // Medicaid pays what the person's cash cannot.
            double oop, medicaid;
            // A cost exactly equal to cash is paid in full by the person, leaving w = 0.
            if (m > cash) {
                if (cash > 0) {
                    oop = cash;
                    medicaid = m - cash;
                } else {
                    // Cash can be zero or negative here; the person then pays nothing and w keeps
                    // the shortfall.
                    oop = 0;
                    medicaid = m;
                }
            } else {
                oop = m;
                medicaid = 0;
            }
            const double w = cash - oop;
            const double X = w > par.eMin ? w : par.eMin;  // cash on hand after the floor transfer

            out.medexsim[t][i] = oop;
            out.Medicaidsim[t][i] = medicaid;
            out.netIncomesim[t][i] = y;
            out.asstsim[t][i] = a;
            out.cohsim[t][i] = X;
            // The transfer includes Medicaid. With cash 5, m = 8 and eMin = 3: oop = 5, medicaid =
            // 3, w = 0, X = 3, so the transfer is 3 - (0 - 3) = 6. With cash 10 and m = 4 it is 0.
            out.transfersim[t][i] = X - (w - medicaid);
            out.conssim[t][i] = ruleConsumption(model, g, tm, h, z, X, js, ws);
        }
        out.mssim2[t][i] = status[t][i];
    }
    out.mssim2[0][i] = status[0][i];
    out.mssim2[last][i] = status[last][i];
}

}  // namespace

void simulate(const Model& model, SimulationInputs& sim, const double* rorshk, SimulatedPanels& out, int iSimmin,
              int iSimmax) {
    const Parameters& par = model.par;
    const int rows = par.numSimPeriods + 1;
    SampleViews in;
    in.ztacdfsim96 = sim.ztacdfsim96.data.data();
    in.pisim96 = sim.pisim96.data.data();
    in.agesim96 = sim.agesim96.data.data();
    in.healsimh = kestrune::rowPointers(sim.healsimh.data.data(), rows, par.numSim);
    in.healsimw = kestrune::rowPointers(sim.healsimw.data.data(), rows, par.numSim);
    in.marstatsimMat = kestrune::rowPointers(sim.mstatsim.data.data(), rows, par.numSim);
    in.xicdfsim = kestrune::rowPointers(sim.xicdfsim.data.data(), rows, par.numSim);
    in.epscdfsim = kestrune::rowPointers(sim.epscdfsim.data.data(), rows, par.numSim);

    // Must finish before the parallel loop, which relies on settled statuses.
    settleStatuses(in.marstatsimMat.data(), in.agesim96, par, iSimmin, iSimmax);

    // Individuals are independent: each writes only its own column.
#pragma omp parallel for schedule(dynamic, 64)
    for (int i = iSimmin; i < iSimmax; ++i) simulateIndividual(model, in, rorshk, out, i);
}

}  // namespace kestrune20
