/*
 * Builds the asset, income and health grids of a Model and writes them out. fillAssetGrid does the
 * one non-trivial calculation, makeGrids calls it and fills the two short grids, and
 * writeGridFiles reads them back from the model, so makeGrids has to run first.
 */
#include "kestrune45/grids.h"

#include <cmath>

#include "kestrune45/description.h"

namespace kestrune45 {

namespace {

void writeGridFile(const kestrune::RunOutput& output, const char* name, const double* values, int n) {
    const auto file = output.text(name);
    kestrune::TextWriter& out = *file;
    for (int i = 0; i < n; ++i) {
        out.fixed(values[i], 10, 3);
        out.put('\n');
    }
    out.commit();
}

}  // namespace

// Needs a positive lambda, because 1 / lambda is taken and the lower bound is 0. With lambda 2 the
// step is 1414.21 / 199 = 7.107, so the grid starts 0, 50.5, 202.0 and its last gap is about
// 20050. Rounding gathers in the running sum, so the top point can miss kAssetMax in its last
// digits.
void fillAssetGrid(double lambda, double* aA) {
    const double lo = std::pow(static_cast<double>(kAssetMin), 1 / lambda);
    const double hi = std::pow(static_cast<double>(kAssetMax), 1 / lambda);
    const double step = (hi - lo) / (kAssetPoints - 1);
    double x = lo;  // a running sum, as the grid has always been built
    for (int i = 0; i < kAssetPoints; ++i) {
        aA[i] = (lambda == 2) ? x * x : std::pow(x, lambda);
        x = x + step;
    }
}

void makeGrids(Model& model, double lambda) {
    fillAssetGrid(lambda, model.aA);
    // The divisor is kIncomePoints - 1 written out: 0, 0.25, 0.5, 0.75, 1. Another number of
    // points needs another divisor to end at 1.
    for (int i = 0; i < kIncomePoints; ++i) model.incomeA[i] = i / 4.0;
    for (int i = 0; i < kHealthStates; ++i) model.hsA[i] = i;
}

void writeGridFiles(const Model& model, const kestrune::RunOutput& output) {
    writeGridFile(output, textOutput("aA.txt"), model.aA, kAssetPoints);
    writeGridFile(output, textOutput("incomeA.txt"), model.incomeA, kIncomePoints);
    writeGridFile(output, textOutput("hsA.txt"), model.hsA, kHealthStates);
}

void writeDimensionRecord(kestrune::TextWriter& logFile) {
    logFile.printf("AMIN: %d\nAMAX: %d\nADIM: %d\nLAMBDA: %d\nIDIM: %d\nHSDIM: %d\nTDIMS: %d\nZETADIM: %d\nXIDIM: %d\n",
                   kAssetMin, kAssetMax, kAssetPoints, kGridLambda, kIncomePoints, kHealthStates, kAges,
                   kZetaNodes, kXiNodes);
}

}  // namespace kestrune45
