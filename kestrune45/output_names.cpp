/*
 * Lists the names of the files a run writes, texts from the description and panels from
 * kPanelFiles, the table main saves from.
 */
#include "kestrune45/output_names.h"

#include "kestrune45/description.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

std::vector<std::string> textFileNames(bool ruleText, bool continuous) {
    return kestrune::textOutputNames(description(), ruleText, continuous);
}

std::vector<std::string> allTextFileNames() { return textFileNames(true, true); }

std::vector<std::string> panelFileNames() { return kestrune::panelFileNames(kPanelFiles); }

}  // namespace kestrune45
