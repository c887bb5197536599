// The cash-on-hand grid (the state), the consumption grid (the choice), and
// the health and permanent-income grids.
#pragma once

#include "driver/run_output.h"

#include "kestrune20/model.h"

namespace kestrune20 {

// Point j of a segment from a to b in k steps, evenly spaced in square roots.
double segmentPoint(double a, double b, int k, int j);

// Fills xA, consumA, hsA and incomeA (needs eMin).
void makeGrids(Model& model);

// xA.txt and consumA.txt.
void writeGridFiles(const Model& model, const kestrune::RunOutput& output);

}  // namespace kestrune20
