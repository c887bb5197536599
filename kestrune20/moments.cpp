/*
 * Names the panel files and the first row that the moments use, in one static record shared by
 * callers.
 */
#include "kestrune20/moments.h"

namespace kestrune20 {

const kestrune::MomentPanelFiles& momentPanelFiles() {
    static const kestrune::MomentPanelFiles files{
        "mssim2.fmt", "cohsim.fmt", "conssim.fmt", "medexsim.fmt", {"medexsim.fmt", "Medicaidsim.fmt"},
        {"transfersim.fmt", "Medicaidsim.fmt"}, 1, "CashOnHand"};
    return files;
}

}  // namespace kestrune20
