#include "driver/statuses.h"

#include <cmath>

#include "formats/whole_number.h"

namespace kestrune {

void settleStatuses(double* const* rows, const double* agesim96, int switchMor, int ageMin, int modelPeriods,
                    int lastPeriod, int iSimmin, int iSimmax) {
    if (switchMor == 0)
        for (int i = iSimmin; i < iSimmax; ++i) {
            // In doubles: exact for every whole number an int holds, and no overflow.
            const double age = storedWhole(agesim96[i]);
            const double end = static_cast<double>(ageMin) + modelPeriods;
            for (int t = 1; t <= lastPeriod; ++t) rows[t][i] = age + t < end ? rows[t - 1][i] : 0;
        }
    for (int i = iSimmin; i < iSimmax; ++i) {
        if (rows[0][i] != 1 && rows[0][i] != 2) continue;  // not simulated from period 0
        bool dead = false;
        for (int t = 1; t <= lastPeriod; ++t) {
            if (dead)
                rows[t][i] = 0;
            else if (rows[t][i] == 0)
                dead = true;
        }
    }
}

}  // namespace kestrune
