// The persistent and transitory medical shocks and the return on savings as
// discrete chains, and the realised returns of the simulated periods.
#pragma once

#include "kestrune20/model.h"

namespace kestrune20 {

// What the program prints when a shock parameter makes the AR(1)
// discretisation invalid (its own wording, typing errors included).
inline constexpr const char* kAr1RefusedMessage =
    "Error! The requirement for the AR(1) process is that the number of Guass points "
    "n=1, 2,3,4,5,7,10, the autoregession coefficiency 0<=rho<1 and the standard deviation "
    "sigma is positive.\n";

// Fills model.shocks: 8-node chains for the two medical shocks, 2 equally
// likely return nodes, and the cumulative tables the simulation draws from.
// Checks the parameters first.
void makeShocks(Model& model);

// Shock parameters that the discretisation cannot use (an autocorrelation
// outside [0, 1), a negative standard deviation of the return):
// kestrune::InputValueError naming the element (medexvec.fmt 0, asstvec.fmt
// 4); the caller prints the program's AR(1) message. Cheap: run with the
// other input checks, before any output is written.
void checkShockParameters(const Parameters& par);

// Turns the count = numSimPeriods + 1 return shocks into net rates of return:
// mu_r plus the shock, or mu_r alone when switchRor is 0.
void makeReturns(const Model& model, double* rorshk, int count);

// Medical costs of period t + 1 for sex g and income point s, by next
// health, persistent node and transitory node: exp((zeta + xi) * sigma +
// mean) with that period's log mean and standard deviation.
using NextMedicalCosts = double[kHealthStates][kZetaNodes][kXiNodes];
void nextMedicalCosts(const Model& model, int g, int t, int s, NextMedicalCosts& out);

}  // namespace kestrune20
