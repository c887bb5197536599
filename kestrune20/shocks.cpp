/*
 * Turns the shock parameters into the nodes, probabilities and cumulative tables of model.shocks,
 * and combines the nodes with the cost profiles into medical costs one period ahead. In makeShocks
 * a switch that is off still gives filled tables, with nodes that add no variation, so a reader of
 * the tables needs no separate case. makeShocks has to run before nextMedicalCosts; makeReturns
 * needs only the parameters and works on the caller's array.
 */
#include "kestrune20/shocks.h"

#include <cmath>

#include "numerics/ar1.h"
#include "numerics/interp.h"
#include "kestrune20/description.h"

namespace kestrune20 {

using kestrune::requireValidShock;

void checkShockParameters(const Parameters& par) {
    // sigma_xi, a square root, never makes the discretisation invalid.
    if (par.switchZeta == 1) {
        // The arrays are thrown away: only the validity result of the discretisation is wanted
        // here. With the switch off the parameters are not used, so they are not checked.
        double nodes[kZetaNodes], trans[kZetaNodes * kZetaNodes], stat[kZetaNodes];
        requireValidShock(kestrune::tauchenHussey(kZetaNodes, par.rhoHC, 0, par.sigma_epsilon, nodes, trans, stat),
                          inputFile("medexvec.fmt"), 0, "rhoHC, the autocorrelation of the persistent medical shock",
                          par.rhoHC, "0 <= rhoHC < 1");
    }
    if (par.switchRor == 1) {
        double nodes[kReturnNodes], trans[kReturnNodes * kReturnNodes], stat[kReturnNodes];
        requireValidShock(kestrune::tauchenHussey(kReturnNodes, 0, par.mu_r, par.sigma_r, nodes, trans, stat),
                          inputFile("asstvec.fmt"), 4, "sigma_r, the standard deviation of the return on savings",
                          par.sigma_r, "a standard deviation of 0 or more");
    }
}

void makeShocks(Model& model) {
    const Parameters& par = model.par;
    Shocks& sh = model.shocks;
    // Checking first means that refused parameters leave model.shocks untouched, and that the
    // results of the calls below need no test.
    checkShockParameters(par);

    if (par.switchZeta == 1) {
        kestrune::tauchenHussey(kZetaNodes, par.rhoHC, 0, par.sigma_epsilon, sh.zetaNodes.data(), sh.zetaTrans.data(),
                                sh.zetaStat.data());
    } else {
        // No persistent shock: node 0 everywhere, uniform probabilities.
        for (int i = 0; i < kZetaNodes; ++i) {
            sh.zetaNodes[i] = 0;
            // 0.125 is 1 / 8, so the probabilities sum to 1 only while there are 8 nodes.
            sh.zetaStat[i] = 0.125;
            for (int j = 0; j < kZetaNodes; ++j) sh.zetaTrans[i * kZetaNodes + j] = 0.125;
        }
    }
    // Built after either branch, so draws work with the shock switched off too.
    kestrune::cdfRows(kZetaNodes, kZetaNodes, sh.zetaTrans.data(), sh.zetaCdf.data());
    kestrune::cdfRows(1, kZetaNodes, sh.zetaStat.data(), sh.zetaStatCdf.data());

    if (par.switchXi == 1) {
        // With an autocorrelation of 0 the next node does not depend on the current one, so the
        // first row of xiTrans is the whole distribution. That is why the other branch fills, and
        // the cumulative table reads, just one row.
        double unusedStationary[kXiNodes];
        kestrune::tauchenHussey(kXiNodes, 0, 0, par.sigma_xi, sh.xiNodes.data(), sh.xiTrans.data(), unusedStationary);
    } else {
        for (int i = 0; i < kXiNodes; ++i) {
            sh.xiNodes[i] = 0;
            sh.xiTrans[i] = 0.125;
        }
    }
    kestrune::cdfRows(1, kXiNodes, sh.xiTrans.data(), sh.xiCdf.data());

    if (par.switchRor == 1) {
        double unusedStationary[kReturnNodes];
        kestrune::tauchenHussey(kReturnNodes, 0, par.mu_r, par.sigma_r, sh.rorNodes.data(), sh.rorTrans.data(),
                                unusedStationary);
    } else {
        // Two equal nodes at one half each average to mu_r, the certain return.
        sh.rorNodes[0] = sh.rorNodes[1] = par.mu_r;
        sh.rorTrans[0] = sh.rorTrans[1] = 0.5;
    }
}

void makeReturns(const Model& model, double* rorshk, int count) {
    for (int t = 0; t < count; ++t) {
        if (model.par.switchRor == 0)
            rorshk[t] = model.par.mu_r;
        else
            rorshk[t] = rorshk[t] + model.par.mu_r;
    }
}

void nextMedicalCosts(const Model& model, int g, int t, int s, NextMedicalCosts& out) {
    const Shocks& sh = model.shocks;
    for (int hNext = 0; hNext < kHealthStates; ++hNext) {
        // Both moments depend on next health but not on the shock nodes, so they are read once per
        // state. They come from slot t + 1, which must exist in the profiles.
        const double sigma = model.hcLogSigma(g, hNext, t + 1, s);
        const double mean = model.hcLogMean(g, hNext, t + 1, s);
        // With zeta 0.5, xi -0.1, sigma 2 and mean 7 the cost is exp(0.4 * 2 + 7) = exp(7.8),
        // about 2441; with both shocks off it is exp(mean).
        for (int zNext = 0; zNext < kZetaNodes; ++zNext)
            for (int e = 0; e < kXiNodes; ++e)
                out[hNext][zNext][e] = std::exp((sh.zetaNodes[zNext] + sh.xiNodes[e]) * sigma + mean);
    }
}

}  // namespace kestrune20
