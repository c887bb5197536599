// The persistent (zeta) and transitory (xi) medical shocks and the
// medical-need table built on them.
#pragma once

#include <string>

#include "kestrune45/model.h"

namespace kestrune45 {

// Discretises both shocks (or makes them degenerate when switched off),
// builds their cumulative tables and writes xiA.txt, xiProbA.txt, zetaA.txt
// and zetaProbM.txt to outputDir.
void makeShocks(Model& model, const std::string& outputDir);

// The shock arrays alone, without the files.
void discretiseShocks(Model& model);

// muM[g][t][s][h][iz][ix]: the weight of medical goods in utility.
void buildMuM(Model& model);

}  // namespace kestrune45
