// The asset, permanent-income and health grids.
#pragma once

#include <string>

#include "common/text_writer.h"
#include "kestrune45/model.h"

namespace kestrune45 {

// Fills aA (evenly spaced in the lambda-th root of assets, so that points
// crowd near zero), incomeA and hsA; writes aA.txt, incomeA.txt and hsA.txt
// to outputDir and the dimension record to the log.
void makeGrids(Model& model, double lambda, const std::string& outputDir, kestrune::TextWriter& logFile);

// The asset grid alone.
void fillAssetGrid(double lambda, double* aA);

}  // namespace kestrune45
