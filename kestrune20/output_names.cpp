/*
 * Builds the lists of file names a run may write, with the full text list extending the ordinary
 * one so that the two cannot drift apart.
 */
#include "kestrune20/output_names.h"

#include "kestrune20/simulation.h"

namespace kestrune20 {

std::vector<std::string> textFileNames(bool ruleText) {
    std::vector<std::string> names = {
        "xA.txt", "consumA.txt", "parameter.txt", "imcprof1.txt", "survivalPro1.txt", "profheal1.txt",
        "hcSingleLogMean1.txt", "hcSingleSigma1.txt", "cohsimMat.txt", "consumptionsimMat.txt",
        "healthcostsimMat.txt", "zetaindsimMat.txt", "marstatsimMat.txt", "age96.txt", "PI93.txt",
        "healthsimhMat.txt", "healthsimwMat.txt", "PIMat.txt"};
    // A new text output must be added here, or in allTextFileNames if optional.
    if (ruleText) names.insert(names.end(), {"valueF.txt", "consumptionF.txt", "bequestSF.txt"});
    return names;
}

std::vector<std::string> allTextFileNames() {
    std::vector<std::string> names = textFileNames(true);
    names.push_back("accuracy.txt");
    return names;
}

std::vector<std::string> panelFileNames() { return kestrune::panelFileNames(kPanelFiles); }

}  // namespace kestrune20
