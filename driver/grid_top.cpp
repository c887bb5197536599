/*
 * Scans a simulated panel for living people whose wealth climbs to the top of a grid, and words
 * the finding as one warning line. The scan yields a count and a list of ages, and the warning
 * prints the count and has the ages shortened into runs. That shortening relies on the ascending
 * order without repeats in which the scan leaves the ages.
 */
#include "driver/grid_top.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "formats/whole_number.h"

namespace kestrune {

GridTopReach gridTopReach(const Matrix& wealth, const Matrix& status, const Matrix& agesim96, int numSim,
                          int numSimPeriods, double top) {
    GridTopReach reach;
    // Rows are periods and columns are people: with numSim = 100, person 7 in period 2 is element
    // 207.
    auto at = [numSim](int t, int i) { return static_cast<std::size_t>(t) * static_cast<std::size_t>(numSim) + i; };
    auto living = [&](int t, int i) { return status.data[at(t, i)] == 1 || status.data[at(t, i)] == 2; };
    for (int i = 0; i < numSim; ++i) {
        // Wealth given at or above the top is the sample's, not the model's.
        if (!living(0, i) || !(wealth.data[at(0, i)] < top)) continue;
        const int age0 = static_cast<int>(storedWhole(agesim96.data[static_cast<std::size_t>(i)]));
        for (int t = 1; t <= numSimPeriods; ++t) {
            // Negating the comparison also skips a wealth of NaN, as the test on period 0 does.
            if (!living(t, i) || !(wealth.data[at(t, i)] >= top)) continue;
            ++reach.personPeriods;
            reach.ages.push_back(age0 + t);
        }
    }
    // Several people may reach the top at the same age, and unique drops adjacent repeats only, so
    // the sort has to come first.
    std::sort(reach.ages.begin(), reach.ages.end());
    reach.ages.erase(std::unique(reach.ages.begin(), reach.ages.end()), reach.ages.end());
    return reach;
}

std::string ageRanges(const std::vector<int>& ages) {
    std::string text;
    for (std::size_t a = 0; a < ages.size();) {
        std::size_t b = a;
        while (b + 1 < ages.size() && ages[b + 1] == ages[b] + 1) ++b;
        if (!text.empty()) text += ", ";
        text += std::to_string(ages[a]);
        // A run of two is written with a comma and a longer one with "to": 84, 85, 90, 91, 92
        // becomes "84, 85, 90 to 92".
        if (b > a) text += (b == a + 1 ? ", " : " to ") + std::to_string(ages[b]);
        a = b + 1;
    }
    return text;
}

std::string gridTopWarning(const char* program, const char* wealthReaches, const char* grid, double top,
                           const GridTopReach& reach) {
    if (reach.personPeriods == 0) return "";
    return std::string(program) + ": warning: simulated " + wealthReaches + " the top of the " + grid + " (" +
           shortNumber(top) + ") in " + std::to_string(reach.personPeriods) + " living person-period" +
           (reach.personPeriods == 1 ? "" : "s") + ", at age" + (reach.ages.size() == 1 ? " " : "s ") +
           ageRanges(reach.ages) + "; results there are extrapolated\n";
}

}  // namespace kestrune
