/*
 * Derives the names of a run's output files from the shared description and the panel table, so a
 * file added there appears here too.
 */
#include "kestrune20/output_names.h"

#include "kestrune20/description.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

std::vector<std::string> textFileNames(bool ruleText, bool continuous) {
    return kestrune::textOutputNames(description(), ruleText, continuous);
}

std::vector<std::string> allTextFileNames() { return textFileNames(true, true); }

std::vector<std::string> panelFileNames() { return kestrune::panelFileNames(kPanelFiles); }

}  // namespace kestrune20
