/*
 * Builds the lists of output file names, the text files from fixed lists and the panels from
 * kPanelFiles. Each call returns a new vector, so a caller may change its copy.
 */
#include "kestrune45/output_names.h"

#include "kestrune45/simulation.h"

namespace kestrune45 {

std::vector<std::string> textFileNames(bool ruleText) {
    std::vector<std::string> names = {
        "c_logoutput.txt", "timeStamp.txt", "erroroutput.txt", "parameter.txt", "aA.txt", "incomeA.txt", "hsA.txt",
        "xiA.txt", "xiProbA.txt", "zetaA.txt", "zetaProbM.txt", "imcprof1.txt", "survivalPro1.txt",
        "profheal1.txt", "muM.txt", "qM.txt", "assetsimMat.txt", "consumptionsimMat.txt", "totalmedexsimMat.txt",
        "oopmedexsimMat.txt", "zetaindsimMat.txt", "marstatsimMat.txt", "age96.txt", "PI96.txt",
        "healthsimhMat.txt", "healthsimwMat.txt", "PIMat.txt"};
    if (ruleText)
        names.insert(names.end(), {"valueF.txt", "consumptionF.txt", "medicalF.txt", "outofpocketmedF.txt", "savingsF.txt"});
    return names;
}

std::vector<std::string> allTextFileNames() {
    // Passing true brings in the rule tables, so this list covers 27 basic names, 5 rule tables
    // and accuracy.txt, 33 in all.
    std::vector<std::string> names = textFileNames(true);
    names.push_back("accuracy.txt");
    return names;
}

std::vector<std::string> panelFileNames() { return kestrune::panelFileNames(kPanelFiles); }

}  // namespace kestrune45
