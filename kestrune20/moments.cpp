/*
 * Supplies the fixed description of which simulated panels the moment calculations read, built on
 * the first call and shared by reference for the rest of the program.
 */
#include "kestrune20/moments.h"

#include "kestrune20/description.h"

namespace kestrune20 {

const kestrune::MomentPanelFiles& momentPanelFiles() {
    // medexsim.fmt stands alone as out-of-pocket spending and again beside Medicaidsim.fmt for the
    // total. The 1 is the first simulated row, after the initial row 0.
    static const kestrune::MomentPanelFiles files{panelFile("mssim2.fmt"),
                                                  panelFile("cohsim.fmt"),
                                                  panelFile("conssim.fmt"),
                                                  panelFile("medexsim.fmt"),
                                                  {panelFile("medexsim.fmt"), panelFile("Medicaidsim.fmt")},
                                                  {panelFile("transfersim.fmt"), panelFile("Medicaidsim.fmt")},
                                                  1,
                                                  "CashOnHand",
                                                  true};
    return files;
}

}  // namespace kestrune20
