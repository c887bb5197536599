// The names of every file a run writes, known before it starts, so that the
// output directories can be checked for them before the solve.
#pragma once

#include <string>
#include <vector>

namespace kestrune20 {

// The text files of the output directory; the three decision-rule files only
// with ruleText, accuracy.txt only with continuous (written by the continuous
// and the endogenous-grid solvers).
std::vector<std::string> textFileNames(bool ruleText, bool continuous = false);

// Every text file a run may write, the decision rules and the continuous
// solver's accuracy.txt included: what a run's commit owns in the output
// directory (those it did not write this time are removed).
std::vector<std::string> allTextFileNames();

// The thirteen simulated panels of the input directory.
std::vector<std::string> panelFileNames();

}  // namespace kestrune20
