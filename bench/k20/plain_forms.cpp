#include "plain_forms.h"

#include <cmath>
#include <cstdio>

#include "common/errors.h"
#include "common/interp.h"
#include "common/run_frame.h"
#include "common/tax_bequest.h"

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
                    const double next = w > m.par.eMin ? w : m.par.eMin;
                    const double p = m.healthTransition(g, t, s, h, hn) * sh.zetaTrans[z * kZetaNodes + zn] *
                                     sh.rorTrans[k] * sh.xiTrans[e];
                    const double v =
                        kestrune::interpLinear(m.valueF.row(g, t + 1, s, hn, zn), m.xA.data(), next, kCashPoints);
                    sum = v * p + sum;
                }
    const double S = m.survivalProfile(g, t, h, s);
    return (1 - S) * m.par.beta * m.bequestTable(i, j) + m.utilityTable(h, j) + m.par.beta * S * sum;
}

void solvePeriod(Model& model, int g, int t, int first, int last) {
    const int points = last > first ? last - first : 0;
    const int tasks = kIncomePoints * kHealthStates * kZetaNodes * points;
#pragma omp parallel for schedule(dynamic, 1)
    for (int n = 0; n < tasks; ++n) {
        // Richest cash points first: they try the most candidates.
        const int i = last - 1 - n / (kIncomePoints * kHealthStates * kZetaNodes);
        const int r = n % (kIncomePoints * kHealthStates * kZetaNodes);
        const int s = r / (kHealthStates * kZetaNodes), h = r / kZetaNodes % kHealthStates, z = r % kZetaNodes;
        double best = -1000000;
        int bestJ = 0;
        for (int j = 0; j < kConsumptionPoints; ++j) {
            if (model.consumA[j] > model.xA[i]) break;
            const double v = valueOfChoice(model, g, t, s, h, z, i, j);
            if (v > best) {
                best = v;
                bestJ = j;
            }
        }
        model.valueF(g, t, s, h, z, i) = best;
        model.consumptionF(g, t, s, h, z, i) = model.consumA[bestJ];
    }
}

void writeDecisionRules(const Model& model, const std::string& outputPath) {
    const char* names[3] = {"valueF.txt", "consumptionF.txt", "bequestSF.txt"};
    std::FILE* files[3];
    for (int f = 0; f < 3; ++f) {
        const std::string path = kestrune::joinPath(outputPath, names[f]);
        files[f] = std::fopen(path.c_str(), "w");
        if (!files[f]) throw kestrune::FileError(path, "cannot create the file");
    }
    for (int g = 0; g < kSexes; ++g)
        for (int t = kPeriods - 1; t >= 0; --t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h) {
                    for (int z = 0; z < kZetaNodes; ++z) {
                        for (int x = 0; x < kCashPoints; ++x) {
                            std::fprintf(files[0], "%12.4f  ", model.valueF(g, t, s, h, z, x));
                            std::fprintf(files[1], "%12.4f  ", model.consumptionF(g, t, s, h, z, x));
                            std::fprintf(files[2], "%12.4f  ", bequestSF(model, g, t, s, h, z, x));
                        }
                        for (std::FILE* f : files) std::fputs("\n", f);
                    }
                    for (std::FILE* f : files) std::fputs("\n", f);
                }
    for (int f = 0; f < 3; ++f)
        if (std::fclose(files[f]) != 0)
            throw kestrune::FileError(kestrune::joinPath(outputPath, names[f]), "write failed");
}

}  // namespace kestrune20::plain
