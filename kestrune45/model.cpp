#include "kestrune45/model.h"

namespace kestrune45 {

void Model::allocateRules() {
    RuleTable* tables[] = {&valueF, &consumptionF, &medicalF, &outofpocketmedF, &savingsF};
    for (RuleTable* table : tables) table->resize(kRuleEntries);
    // Zero-filled by every thread: touching 338 MB of fresh pages from one
    // thread takes a noticeable part of a run.
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(kRuleEntries); ++i)
        for (RuleTable* table : tables) (*table)[i] = 0;
}

}  // namespace kestrune45
