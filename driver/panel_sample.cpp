/*
 * Turns the checked person-years of a survey into what a simulation starts from: initial
 * conditions per person, status and health per period, and uniform draws. The loop reads the
 * people and their person-by-year cells side by side, so both must come from the same PersonYears.
 * Those cells run over years within a person, while the arrays built here run over people within a
 * period.
 */
#include "driver/panel_sample.h"

#include <cmath>
#include <random>

#include "base/errors.h"
#include "numerics/open_uniform.h"

namespace kestrune {

PanelSample panelSample(const PersonYearTable& table, const PersonYears& panel, const PanelSampleShape& shape) {
    for (PanelColumn c : {kPanelSex, kPanelPermanentIncome, kPanelHealth, kPanelWealth})
        if (!table.mapped(c))
            throw InputError(table.source + ": the program's sample needs the " + panelColumnKeys()[c] +
                             " column, which [columns] does not map");
    const auto refuse = [&](const PanelPerson& p, PanelColumn c, const std::string& what) {
        throw InputError(table.source + ": " + table.lineWord + " " + std::to_string(p.firstLine) + ": column '" +
                         table.columnNames[c] + "' (" + panelColumnKeys()[c] + ") " + what);
    };
    const MomentSample& s = panel.sample;
    const int n = s.people(), years = s.numPeriods;
    PanelSample out;
    out.numSim = n;
    out.numSimPeriods = years;
    const int rows = years + 1;
    const std::size_t cells = static_cast<std::size_t>(rows) * n;
    out.status.assign(cells, 0);
    out.health.assign(cells, 0);
    // Period t of person i sits at t * n + i: with 3 people, period 2 of person 1 is cell 7.
    const auto at = [n](int t, int i) { return static_cast<std::size_t>(t) * n + i; };
    for (int i = 0; i < n; ++i) {
        const PanelPerson& p = panel.people[i];
        const std::size_t first = static_cast<std::size_t>(i) * years;
        // A person first seen at 70 gets age 69 when firstRow is 1.
        const int age = p.firstAge - shape.firstRow;
        out.permanentIncome.push_back(p.permanentIncome);
        out.age.push_back(age);
        // The 0 for a missing wealth survives only for someone dead when first observed; a living
        // person without one is refused below.
        out.wealth.push_back(std::isnan(s.wealth[first]) ? 0 : s.wealth[first]);
        const bool aliveFirst = s.alive[first] != 0;
        if (!aliveFirst) continue;  // dead when first observed: not simulated
        if (age < shape.ageMin)
            refuse(p, kPanelAge,
                   "is " + std::to_string(p.firstAge) + " for person '" + p.id + "', whose initial age " +
                       std::to_string(age) + " lies before the model's first age " + std::to_string(shape.ageMin));
        if (std::isnan(p.sex)) refuse(p, kPanelSex, "is empty for person '" + p.id + "'; the sample needs their sex");
        if (std::isnan(s.wealth[first]))
            refuse(p, kPanelWealth, "is empty for person '" + p.id + "' in their first observed year; their initial "
                                                                     "wealth is that year's");
        // The first health observed in a living year stands for the years before it.
        double health = std::nan("");
        for (int k = 0; k < years && std::isnan(health); ++k)
            if (s.observed[first + k] && s.alive[first + k]) health = panel.health[first + k];
        if (std::isnan(health))
            refuse(p, kPanelHealth, "is empty in every living year of person '" + p.id + "'");
        const double code = p.sex == 0 ? 1 : 2;
        // Both this and health carry over from period to period, so a year without a row keeps the
        // values before it. Starting alive also covers the periods before firstRow, where k is
        // negative.
        bool alive = true;
        for (int t = 0; t < rows; ++t) {
            const int k = t - shape.firstRow;  // the panel's year of period t
            if (k >= 0 && k < years && s.observed[first + k]) {
                alive = s.alive[first + k] != 0;
                if (alive && !std::isnan(panel.health[first + k])) health = panel.health[first + k];
            }
            // The arrays start at 0, so leaving the loop marks this period and the later ones
            // dead. That is enough after a death because personYears refuses a living row after a
            // dead one.
            if (!alive || age + t > shape.lastAge) break;
            out.status[at(t, i)] = code;
            out.health[at(t, i)] = health;
        }
    }
    // One generator serves all three arrays, so changing their order or the number of draws
    // changes the sample a seed gives. The dead get draws too, which keeps the count dependent on
    // the sample's shape alone.
    std::mt19937_64 rng(shape.seed);
    out.firstShockDraw.resize(n);
    for (double& u : out.firstShockDraw) u = openUniform(rng);
    for (std::vector<double>* draws : {&out.transitoryDraws, &out.persistentDraws}) {
        draws->resize(cells);
        for (double& u : *draws) u = openUniform(rng);
    }
    return out;
}

Matrix peopleMatrix(const PanelSample& sample, const std::vector<double>& values) {
    return {sample.numSim, 1, values};
}

Matrix periodsMatrix(const PanelSample& sample, const std::vector<double>& values) {
    return {sample.numSimPeriods + 1, sample.numSim, values};
}

}  // namespace kestrune
