/*
 * Builds the description of the panel files behind the moments on the first call and returns that
 * same object afterwards.
 */
#include "kestrune45/moments.h"

namespace kestrune45 {

const kestrune::MomentPanelFiles& momentPanelFiles() {
    static const kestrune::MomentPanelFiles files{
        "mssim2.fmt",    "asstsim.fmt", "conssim.fmt", "oopmedexsim.fmt", {"totmedexsim.fmt"},
        {"transfersim.fmt", "Medicaidsim.fmt"}, 0, "Assets"};
    return files;
}

}  // namespace kestrune45
