/*
 * Turns the medical shock parameters into nodes, probabilities and cumulative tables inside the
 * Model, writes the nodes and probabilities as text, and builds from them the weight of medical
 * goods. The node arrays are the shared state: discretiseShocks must fill them before
 * writeShockFiles or buildMuM reads them. The cumulative tables serve the simulation's draws, the
 * plain probabilities the solver's expected values.
 */
#include "kestrune45/shocks.h"

#include <cmath>
#include "numerics/ar1.h"
#include "numerics/interp.h"
#include "formats/text_writer.h"
#include "kestrune45/description.h"

namespace kestrune45 {

using kestrune::requireValidShock;

void checkShockParameters(const Parameters& p) {
    // The discretisation is run into local arrays for its status alone, so no Model is needed.
    // With the persistent shock off, rhoHC is not used and goes unchecked.
    if (p.switchZeta == 1) {  // sigma_xi, a square root, never makes the discretisation invalid
        double nodes[kZetaNodes], trans[kZetaNodes * kZetaNodes], stat[kZetaNodes];
        requireValidShock(kestrune::tauchenHussey(kZetaNodes, p.rhoHC, 0, p.sigma_epsilon, nodes, trans, stat),
                          inputFile("medexvec.fmt"), 0, "rhoHC, the autocorrelation of the persistent medical shock",
                          p.rhoHC, "0 <= rhoHC < 1");
    }
}

void discretiseShocks(Model& model) {
    const Parameters& p = model.par;
    checkShockParameters(p);
    if (p.switchZeta == 1) {
        kestrune::tauchenHussey(kZetaNodes, p.rhoHC, 0, p.sigma_epsilon, model.zetaNodes, model.zetaTrans,
                                model.zetaStat);
    } else {
        // Switched off, every node is 0, so it does not matter which one a draw picks. The eight
        // equal probabilities of 0.125 sum to exactly 1 in binary arithmetic.
        for (int i = 0; i < kZetaNodes; ++i) {
            model.zetaNodes[i] = 0;
            model.zetaStat[i] = 0.125;
            for (int j = 0; j < kZetaNodes; ++j) model.zetaTrans[i * kZetaNodes + j] = 0.125;
        }
    }
    kestrune::cdfRows(kZetaNodes, kZetaNodes, model.zetaTrans, model.zetaCdf);
    kestrune::cdfRows(1, kZetaNodes, model.zetaStat, model.zetaStatCdf);

    if (p.switchXi == 1) {
        // Without autocorrelation every row of the transition matrix is the same distribution, so
        // the first row of xiTrans serves as the probabilities of xi from here on.
        double unusedStationary[kXiNodes];
        kestrune::tauchenHussey(kXiNodes, 0, 0, p.sigma_xi, model.xiNodes, model.xiTrans, unusedStationary);
    } else {
        for (int i = 0; i < kXiNodes; ++i) {
            model.xiNodes[i] = 0;
            model.xiTrans[i] = 0.125;
        }
    }
    kestrune::cdfRows(1, kXiNodes, model.xiTrans, model.xiCdf);
}

void writeShockFiles(const Model& model, const kestrune::RunOutput& output) {
    auto column = [&](const char* name, const double* values, int n) {
        const auto file = output.text(name);
        kestrune::TextWriter& out = *file;
        for (int i = 0; i < n; ++i) {
            out.fixed(values[i], 15, 5);
            out.put('\n');
        }
        out.commit();
    };
    column(textOutput("xiA.txt"), model.xiNodes, kXiNodes);
    column(textOutput("xiProbA.txt"), model.xiTrans, kXiNodes);
    column(textOutput("zetaA.txt"), model.zetaNodes, kZetaNodes);

    const auto file = output.text(textOutput("zetaProbM.txt"));
    kestrune::TextWriter& out = *file;
    // Rows are the current node, columns the next; the separating space also follows the last
    // value of a row.
    for (int iz = 0; iz < kZetaNodes; ++iz) {
        for (int jz = 0; jz < kZetaNodes; ++jz) {
            out.fixed(model.zetaTrans[iz * kZetaNodes + jz], 15, 5);
            out.put(' ');
        }
        out.put('\n');
    }
    out.commit();
}

void buildMuM(Model& model) {
    if (model.par.switchPrefShifter != 1) {
        // Kept above zero because solveState uses its bounded search only for mu > 0.
        for (double& v : model.muM) v = 1e-20;  // medical goods carry next to no weight
        return;
    }
    for (int t = 0; t < kAges; ++t)
        for (int g = 0; g < kSexes; ++g)
            for (int h = 0; h < kHealthStates; ++h)
                for (int s = 0; s < kIncomePoints; ++s) {
                    // The weight is log-normal: with mean 1, sd 0.5 and nodes 0.4 and 0.2 it is
                    // exp(0.6 * 0.5 + 1), about 3.67. With both shocks at 0 it is exp(mean).
                    const double sd = model.muStdev(g, t, s, h);
                    const double mean = model.muMean(g, t, s, h);
                    for (int iz = 0; iz < kZetaNodes; ++iz)
                        for (int ix = 0; ix < kXiNodes; ++ix)
                            model.muM(g, t, s, h, iz, ix) =
                                std::exp((model.zetaNodes[iz] + model.xiNodes[ix]) * sd + mean);
                }
}

}  // namespace kestrune45
