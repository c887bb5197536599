#include "kestrune45/model.h"

namespace kestrune45 {

void Model::allocateRules() {
    for (std::vector<double>* table : {&valueF, &consumptionF, &medicalF, &outofpocketmedF, &savingsF})
        table->assign(kRuleEntries, 0.0);
}

}  // namespace kestrune45
