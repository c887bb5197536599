// kestrune20 under mpirun: one run divided across the ranks.
#pragma once

#include "driver/ranks/ranks.h"

namespace kestrune20 {

// The program's command line on every rank; returns the rank's exit status
// (the same on every rank).
int runCommandLineAcrossRanks(int argc, char** argv, const kestrune::Ranks& ranks);

}  // namespace kestrune20
