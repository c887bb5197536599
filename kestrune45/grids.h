// The asset, permanent-income and health grids.
#pragma once

#include "driver/run_output.h"
#include "formats/text_writer.h"
#include "kestrune45/model.h"

namespace kestrune45 {

// Fills aA (evenly spaced in the lambda-th root of assets, so that points
// crowd near zero; ascending), incomeA and hsA.
void makeGrids(Model& model, double lambda);

// aA.txt, incomeA.txt and hsA.txt.
void writeGridFiles(const Model& model, const kestrune::RunOutput& output);

// The dimension record of the log (c_logoutput.txt, after the parameters).
void writeDimensionRecord(kestrune::TextWriter& logFile);

// The asset grid alone.
void fillAssetGrid(double lambda, double* aA);

}  // namespace kestrune45
