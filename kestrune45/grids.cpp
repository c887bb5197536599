#include "kestrune45/grids.h"

#include <cmath>

#include "common/run_frame.h"

namespace kestrune45 {

namespace {

void writeGridFile(const std::string& path, const double* values, int n) {
    kestrune::TextWriter out(path);
    for (int i = 0; i < n; ++i) {
        out.fixed(values[i], 10, 3);
        out.put('\n');
    }
    out.commit();
}

}  // namespace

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

void makeGrids(Model& model, double lambda, const std::string& outputDir, kestrune::TextWriter& logFile) {
    fillAssetGrid(lambda, model.aA);
    for (int i = 0; i < kIncomePoints; ++i) model.incomeA[i] = i / 4.0;
    for (int i = 0; i < kHealthStates; ++i) model.hsA[i] = i;

    writeGridFile(kestrune::joinPath(outputDir, "aA.txt"), model.aA, kAssetPoints);
    writeGridFile(kestrune::joinPath(outputDir, "incomeA.txt"), model.incomeA, kIncomePoints);
    writeGridFile(kestrune::joinPath(outputDir, "hsA.txt"), model.hsA, kHealthStates);

    logFile.printf("AMIN: %d\nAMAX: %d\nADIM: %d\nLAMBDA: %d\nIDIM: %d\nHSDIM: %d\nTDIMS: %d\nZETADIM: %d\nXIDIM: %d\n",
                   kAssetMin, kAssetMax, kAssetPoints, kGridLambda, kIncomePoints, kHealthStates, kAges,
                   kZetaNodes, kXiNodes);
}

}  // namespace kestrune45
