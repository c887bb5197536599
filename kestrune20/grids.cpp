/*
 * Builds the grids the model is solved on and writes two of them out as text. The cash and
 * consumption grids both start at eMin and end at kGridTop, and differ only in their two breaks,
 * so par.eMin must be set before makeGrids runs. The writer only reads the model's arrays, so it
 * has to follow makeGrids.
 */
#include "kestrune20/grids.h"

#include <cmath>

#include "formats/text_writer.h"
#include "kestrune20/description.h"

namespace kestrune20 {

double segmentPoint(double a, double b, int k, int j) {
    // The points spread out as they rise: from 1 to 9 in 2 steps the roots are 1, 2, 3 and the
    // points 1, 4, 9. The product is a double before it meets k, so nothing truncates.
    const double root = (std::sqrt(b) - std::sqrt(a)) * j / k + std::sqrt(a);
    return root * root;
}

namespace {

// Three segments dense at the bottom: 110 points from eMin to the first
// break, 100 steps to the second, 25 to the top. A later segment starts at
// the last point already made, one step above it.
template <std::size_t N>
void threeSegmentGrid(std::array<double, N>& grid, double low, double break1, double break2) {
    static_assert(N == kFirstSegmentPoints + kSecondSegmentSteps + kThirdSegmentSteps);
    constexpr int firstSteps = kFirstSegmentPoints - 1;
    for (int i = 0; i < kFirstSegmentPoints; ++i) grid[i] = segmentPoint(low, break1, firstSteps, i);
    const double secondStart = grid[firstSteps];
    for (int i = 0; i < kSecondSegmentSteps; ++i)
        grid[kFirstSegmentPoints + i] = segmentPoint(secondStart, break2, kSecondSegmentSteps, i + 1);
    constexpr int secondEnd = kFirstSegmentPoints + kSecondSegmentSteps - 1;
    const double thirdStart = grid[secondEnd];
    for (int i = 1; i <= kThirdSegmentSteps; ++i)
        grid[secondEnd + i] = segmentPoint(thirdStart, kGridTop, kThirdSegmentSteps, i);
}

template <std::size_t N>
void writeGrid(const std::array<double, N>& grid, const kestrune::RunOutput& output, const char* name) {
    const auto file = output.text(name);
    kestrune::TextWriter& out = *file;
    for (double v : grid) {
        out.fixed(v, 10, 3);
        out.put('\n');
    }
    out.commit();
}

}  // namespace

void makeGrids(Model& model) {
    threeSegmentGrid(model.xA, model.par.eMin, kCashBreak1, kCashBreak2);
    threeSegmentGrid(model.consumA, model.par.eMin, kConsumptionBreak1, kConsumptionBreak2);
    // The divisor is a double: s = 1 gives 0.25, where integer division would give 0.
    for (int s = 0; s < kIncomePoints; ++s) model.incomeA[s] = s / 4.0;
    for (int h = 0; h < kHealthStates; ++h) model.hsA[h] = h;
}

void writeGridFiles(const Model& model, const kestrune::RunOutput& output) {
    writeGrid(model.xA, output, textOutput("xA.txt"));
    writeGrid(model.consumA, output, textOutput("consumA.txt"));
}

}  // namespace kestrune20
