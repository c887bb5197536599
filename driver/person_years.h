// A survey panel, one row a person and year, turned into the moment sample:
// the same moments as a simulated run's, over the years the panel holds, with
// its survey weights. The table's columns come already mapped to their
// meaning (the caller reads a CSV file or a data frame); every refusal names
// the table, the row's line and the table's own column name.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "numerics/moments.h"

namespace kestrune {

// What a column of the panel means, in the order of the mapping's keys.
enum PanelColumn : int {
    kPanelId,
    kPanelAge,
    kPanelAlive,
    kPanelSex,
    kPanelPermanentIncome,
    kPanelHealth,
    kPanelWealth,
    kPanelOopMedical,
    kPanelTotalMedical,
    kPanelConsumption,
    kPanelOnFloor,
    kPanelWeight,
};
constexpr int kPanelColumns = 12;

// The mapping's keys: "id", "age", "alive", "sex", "permanent_income",
// "health", "wealth", "oop_medical", "total_medical", "consumption",
// "on_floor", "weight".
const std::array<const char*, kPanelColumns>& panelColumnKeys();

// The oldest age a row may have (ages run from 0).
constexpr int kPanelMaxAge = 130;

struct PersonYearTable {
    std::string source;                             // the table's name in messages ("panel.csv")
    std::string lineWord = "line";                  // how a row's place is named: "line" (CSV), "row" (a frame)
    std::vector<long long> lines;                   // each row's place
    std::vector<std::string> id;                    // each row's person
    std::array<std::vector<double>, kPanelColumns> values;  // per row, NaN for an empty field; empty: not mapped (and never for kPanelId)
    std::array<std::string, kPanelColumns> columnNames;     // the table's name of each mapped column
    bool incomeLevels = false;  // permanent_income holds levels, turned into ranks over people; else ranks in [0, 1]
    bool mapped(PanelColumn c) const { return c == kPanelId || !values[c].empty(); }
};

// A person of the panel, in the order of their first row.
struct PanelPerson {
    std::string id;
    int firstAge = 0;        // the first observed age
    int years = 0;           // last observed age - firstAge + 1
    long long firstLine = 0; // the place of the first observed year's row
    double weight = 1, permanentIncome = 0, sex = 0;  // the rank; sex NaN where not given
};

struct PersonYears {
    MomentSample sample;
    std::vector<PanelPerson> people;
    // Per person-period as the sample's arrays (person p's year k at age
    // people[p].firstAge + k): the health observed, NaN where not.
    std::vector<double> health;
    // Whether each moment family has its column (shareAlive always).
    std::array<bool, kMomentFamilies> families{};
};

// The panel's people and years. `wealthName` names the wealth families;
// `firstRow` is the program's age offset between a person's initial period
// and first moment period (kestrune20: 1), so that a person's cohort is
// that of the program's initial age, firstAge - firstRow. Years between a
// person's rows are not observed; a dead year (alive 0) counts in shareAlive
// and nowhere else, and after a person's last row, if dead, so does every
// later wave (the panel's most common gap between a person's rows) to the
// sample's last period: a run counts its dead years as well. Throws InputError naming the table, the line and the
// column for: an empty id, age or alive; an age that is not whole or lies
// outside 0 .. kPanelMaxAge; an alive, sex, health or on_floor other than 0
// or 1; a rank outside [0, 1]; a negative or empty weight; a person's
// permanent_income, sex or weight that differs between rows or is never
// given (permanent_income, weight); an amount that is not finite; two rows
// of one person for one age; a person alive again after a death; no rows.
PersonYears personYears(const PersonYearTable& table, const std::string& wealthName, int firstRow);

}  // namespace kestrune
