#include "kestrune20/output_names.h"

#include "kestrune20/description.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

std::vector<std::string> textOutputs(bool ruleText, bool continuous) {
    std::vector<std::string> names;
    for (const kestrune::TextOutputDescription& t : description().textOutputs)
        if (t.when == kestrune::TextWhen::always || (ruleText && t.when == kestrune::TextWhen::ruleText) ||
            (continuous && t.when == kestrune::TextWhen::continuous))
            names.push_back(t.file);
    return names;
}

}  // namespace

std::vector<std::string> textFileNames(bool ruleText) { return textOutputs(ruleText, false); }

std::vector<std::string> allTextFileNames() { return textOutputs(true, true); }

std::vector<std::string> panelFileNames() { return kestrune::panelFileNames(kPanelFiles); }

}  // namespace kestrune20
