/*
 * Names the simulated panel files that stand for each quantity the moments use, in one record
 * shared by the in-memory and from-disk loaders.
 */
#include "kestrune45/moments.h"

#include "kestrune45/description.h"

namespace kestrune45 {

const kestrune::MomentPanelFiles& momentPanelFiles() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const kestrune::MomentPanelFiles files{panelFile("mssim2.fmt"),
                                                  panelFile("asstsim.fmt"),
                                                  panelFile("conssim.fmt"),
                                                  panelFile("oopmedexsim.fmt"),
                                                  {panelFile("totmedexsim.fmt")},
                                                  {panelFile("transfersim.fmt"), panelFile("Medicaidsim.fmt")},
                                                  0,
                                                  "Assets"};
    return files;
}

}  // namespace kestrune45
