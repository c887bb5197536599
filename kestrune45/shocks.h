// The persistent (zeta) and transitory (xi) medical shocks and the
// medical-need table built on them.
#pragma once

#include "driver/run_output.h"

#include "kestrune45/model.h"

namespace kestrune45 {

// What the program prints when a shock parameter makes the AR(1)
// discretisation invalid (its own wording, typing errors included).
inline constexpr const char* kAr1RefusedMessage =
    "Error! The requirement for the AR(1) process is that the number of Guass points "
    "n=1,2,3,4,5,7,10, the autoregession coefficiency 0<=rho<1 and the standard deviation "
    "sigma is positive.\n";

// Discretises both shocks (or makes them degenerate when switched off) and
// builds their cumulative tables. Checks the parameters first.
void discretiseShocks(Model& model);

// xiA.txt, xiProbA.txt, zetaA.txt and zetaProbM.txt.
void writeShockFiles(const Model& model, const kestrune::RunOutput& output);

// Shock parameters that the discretisation cannot use (an autocorrelation
// outside [0, 1)): kestrune::InputValueError naming the element of
// medexvec.fmt; the caller prints the program's AR(1) message. Cheap: run
// with the other input checks, before any output is written.
void checkShockParameters(const Parameters& par);

// muM[g][t][s][h][iz][ix]: the weight of medical goods in utility.
void buildMuM(Model& model);

}  // namespace kestrune45
