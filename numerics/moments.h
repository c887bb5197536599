// The moments of a simulated sample, the one definition every tool uses: by
// cohort (optional), five-year group of the simulated age and permanent-income
// group, plus one cell per cohort and income group over all ages; and the
// variance of each moment's estimate by a bootstrap over people.
//
// Model-independent: each program's adapter (kestrune45/moments.h,
// kestrune20/moments.h) turns its panels into a MomentSample.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "numerics/matrix.h"

namespace kestrune {

constexpr int kAgeGroupWidth = 5;  // years in an age group ("85-89")
constexpr int kAllAges = -1;       // MomentCell::ageFrom of the cell over all ages ("all")

// How moments are grouped.
struct MomentGroups {
    int incomeGroups = 3;                      // 3 (terciles) or 5 (quintiles)
    std::vector<std::pair<int, int>> cohorts;  // bands [from, to] of the whole first age; empty: no cohorts
};

// One run's sample as the moments see it. People in input order; person-period
// arrays person-major: entry p * numPeriods + k is person p's k-th simulated
// period, at age firstAge[p] + firstRow + k.
//
// A survey panel fills the two optional arrays: `observed` (per
// person-period; empty: every period) leaves the years it does not hold out
// of every cell, and `weight` (per person; empty: 1 each) weighs the person
// in every moment and in the income groups, a weight of 2 counting as the
// person twice. A NaN money value of a living period, or a 0 in `floorKnown`
// (per person-period; empty: known everywhere), leaves that period out of
// that family's moment only.
struct MomentSample {
    std::string wealthName = "Assets";  // the wealth families' suffix: "Assets" or "CashOnHand"
    int numPeriods = 0;                 // simulated periods per person
    int firstRow = 0;                   // the panel row of the first simulated period (its age offset)
    std::vector<double> permanentIncome;  // pisim96
    std::vector<int> firstAge;            // whole age in period 0 (floor(agesim96 + 0.0001))
    std::vector<char> simulated;          // status 1 or 2 in period 0; others are left out
    std::vector<char> alive, onFloor;     // per person-period
    std::vector<double> wealth, consumption, oopMedical, totalMedical;  // per person-period
    std::vector<char> observed;           // per person-period; empty: all observed
    std::vector<double> weight;           // per person; empty: 1 each
    std::vector<char> floorKnown;         // per person-period; empty: known everywhere
    int people() const { return static_cast<int>(permanentIncome.size()); }
};

// The moment families, in their fixed order; money moments and shareOnFloor
// are over living person-periods, shareAlive over all person-periods.
enum MomentFamily : int {
    kShareAlive,
    kMedianWealth,
    kMeanWealth,
    kMeanConsumption,
    kMeanOopMedical,
    kMeanTotalMedical,
    kShareOnFloor,
};
constexpr int kMomentFamilies = 7;

// "shareAlive", "median<wealthName>", "mean<wealthName>", "meanConsumption",
// "meanOopMedical", "meanTotalMedical", "shareOnFloor".
std::string momentFamilyName(MomentFamily family, const std::string& wealthName);

// One cell: a cohort (index into MomentGroups::cohorts, -1 without cohorts),
// an age group (its first age, or kAllAges) and an income group (1 = lowest).
struct MomentCell {
    int cohort = -1;
    int ageFrom = kAllAges;
    int incomeGroup = 1;
    long long personPeriods = 0, livingPersonPeriods = 0;
    // The observations behind each family's value: personPeriods for
    // shareAlive, the living person-periods with a value for the others.
    std::array<long long, kMomentFamilies> count{};
    std::array<double, kMomentFamilies> value{};  // NaN where no living person-period (shareAlive: never)
};

// Every non-empty cell, ordered by cohort, then the age groups' cells by
// (age group, income group), then the cohort's cells over all ages by income
// group.
struct MomentTable {
    std::string wealthName;
    MomentGroups groups;
    std::vector<MomentCell> cells;
};

// The income-group column of a table: "tercile" (3 groups) or "quintile" (5).
std::string incomeGroupColumn(const MomentGroups& groups);

// "85-89", or "all".
std::string ageGroupLabel(int ageFrom);
// "70-74" for the cohort band [70, 74].
std::string cohortLabel(const std::pair<int, int>& band);

// Throws InputError unless incomeGroups is 3 or 5 and the cohort bands are
// ordered (from <= to) and do not overlap.
void checkMomentGroups(const MomentGroups& groups);

// Each person's income group (1 .. incomeGroups), 0 for people the moments
// leave out (not simulated, or outside every cohort band). The groups are
// pandas' qcut of pisim96 over the people the moments cover, each counted
// once: edges at the linear-interpolation quantiles k / n of their pisim96,
// a person in the lowest group whose edge is not below their value. With
// weights, the quantiles are those of the people each repeated by weight.
std::vector<int> incomeGroupOfPeople(const MomentSample& sample, const MomentGroups& groups);

// The cohort index of each person, -1 outside every band (0 for everybody
// without cohorts).
std::vector<int> cohortOfPeople(const MomentSample& sample, const MomentGroups& groups);

// The moments of the sample. Sums run over people in input order and each
// person's periods in order; the result never depends on threads.
MomentTable computeMoments(const MomentSample& sample, const MomentGroups& groups);

// The moments by name, family by family in MomentFamily order, each family's
// cells in table order: "family:ageGroup:group" ("medianAssets:85-89:1"), with
// cohorts "family:cohort:ageGroup:group" ("medianAssets:70-74:85-89:1").
// cells[k] is the count behind moment k: the cell's living person-periods
// with a value of the family (for shareAlive its person-periods).
struct NamedMoments {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<long long> cells;
};
NamedMoments namedMoments(const MomentTable& table);

// Why a moment is left out of a data file, empty when it is kept: fewer
// than minCell observations behind it ("12 living person-periods, fewer than
// min_cell = 50"), no value, no variance, or a variance of 0 (no weight).
std::string momentDropReason(double value, double variance, long long cells, long long minCell);

// The bootstrap over people: draws of the covered people with replacement,
// each of the covered sample's size, each person keeping their cohort; the
// income groups drawn again in each draw (the quantiles of the draw's people,
// each counted as often as drawn, times their weight), as the groups are
// themselves quantiles of the sample. Draw b uses its own generator
// (mt19937_64 seeded from seed and b), so the draws do not depend on the
// threads.
struct BootstrapSettings {
    int draws = 1000;
    std::uint64_t seed = 20261221;
    int threads = 0;  // OpenMP threads; 0: the process's default
};

// The bootstrap's draws of every named moment (in namedMoments order): row b
// is draw b, NaN where the draw leaves the moment's cell empty.
struct MomentDraws {
    int draws = 0;
    int moments = 0;
    std::vector<double> values;  // draws x moments, row-major
};
MomentDraws momentBootstrapDraws(const MomentSample& sample, const MomentGroups& groups,
                                 const BootstrapSettings& settings = {});

// The covariance of the moments at `columns` (indices into the draws'
// moments; the result's order): entry (i, j) is the sample covariance
// (divisor n - 1) over the n draws in which both moments have a value, NaN
// when fewer than two. Its diagonal is drawVariances of those moments, bit
// for bit.
Matrix drawCovariance(const MomentDraws& draws, const std::vector<int>& columns);

// The sample variance (divisor n - 1) of each moment over the n draws in
// which its cell has a value; NaN when fewer than two.
std::vector<double> drawVariances(const MomentDraws& draws);

// The variance of each named moment's estimate: drawVariances of the
// bootstrap's draws.
std::vector<double> momentVariances(const MomentSample& sample, const MomentGroups& groups,
                                    const BootstrapSettings& settings = {});

}  // namespace kestrune
