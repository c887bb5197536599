#include "kestrune45/model.h"

#include <cstddef>

namespace kestrune45 {

void Model::allocateRules() {
    RuleTable* tables[] = {&valueF, &consumptionF, &medicalF, &outofpocketmedF, &savingsF};
    for (RuleTable* table : tables) table->allocateUninitialised();
    double* data[] = {valueF.data(), consumptionF.data(), medicalF.data(), outofpocketmedF.data(), savingsF.data()};
    // Zero-filled by every thread: touching 338 MB of fresh pages from one
    // thread takes a noticeable part of a run.
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(RuleTable::size()); ++i)
        for (double* table : data) table[i] = 0;
}

}  // namespace kestrune45
