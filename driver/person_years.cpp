/*
 * Checks a table of survey rows and lays it out as a person-by-year grid in the form of a moment
 * sample. Each row is checked on its own first, then the rows are grouped by person and compared
 * with one another, and only then are the cells filled. The filling relies on that order: by then
 * ages are whole, no person has two rows for one age, and nobody lives after a death. Missing
 * amounts and health stay NaN, and separate flags tell which cells were observed.
 */
#include "driver/person_years.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>

#include "base/errors.h"
#include "formats/whole_number.h"  // shortNumber

namespace kestrune {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The refusals' wording: "<table>: line 12: column 'assets' (wealth) ...".
struct Refusal {
    // Held by reference, so a Refusal must not outlive its table.
    const PersonYearTable& table;
    std::string at(std::size_t row) const {
        // `row` is an index into the table's arrays; lines[row] turns it into the number shown to
        // the user.
        return table.source + ": " + table.lineWord + " " + std::to_string(table.lines[row]) + ": ";
    }
    std::string column(PanelColumn c) const {
        return "column '" + table.columnNames[c] + "' (" + panelColumnKeys()[c] + ")";
    }
    [[noreturn]] void fail(std::size_t row, const std::string& what) const { throw InputError(at(row) + what); }
    [[noreturn]] void fail(std::size_t row, PanelColumn c, const std::string& what) const {
        fail(row, column(c) + " " + what);
    }
};

// NaN is neither, so callers whose column may be empty test for that first.
bool isZeroOrOne(double v) { return v == 0 || v == 1; }

// Checks every mapped value of each row on its own.
void checkRows(const PersonYearTable& t, const Refusal& refuse) {
    for (std::size_t r = 0; r < t.id.size(); ++r) {
        if (t.id[r].empty()) refuse.fail(r, kPanelId, "is empty; every row names its person");
        // Emptiness is tested before the range, since a NaN age would otherwise be refused as not
        // being a whole age.
        for (PanelColumn c : {kPanelAge, kPanelAlive})
            if (std::isnan(t.values[c][r])) refuse.fail(r, c, "is empty; every row has one");
        const double age = t.values[kPanelAge][r];
        // Whole ages within these bounds are what lets personYears cast an age to int without
        // loss.
        if (age != std::floor(age) || age < 0 || age > kPanelMaxAge)
            refuse.fail(r, kPanelAge, "is " + shortNumber(age) + ", not a whole age from 0 to " +
                                          std::to_string(kPanelMaxAge));
        // Sex, health and the floor may be empty in a row; an empty alive was refused above.
        for (PanelColumn c : {kPanelAlive, kPanelSex, kPanelHealth, kPanelOnFloor}) {
            if (!t.mapped(c)) continue;
            const double v = t.values[c][r];
            if (!std::isnan(v) && !isZeroOrOne(v)) refuse.fail(r, c, "is " + shortNumber(v) + ", not 0 or 1");
        }
        if (t.mapped(kPanelPermanentIncome)) {
            const double v = t.values[kPanelPermanentIncome][r];
            // Infinity is refused for levels and ranks alike, the [0, 1] range only applies to
            // ranks. An empty value passes here because another row of the person may give it;
            // personYears refuses a person with none.
            if (std::isinf(v) || (!t.incomeLevels && !std::isnan(v) && (v < 0 || v > 1)))
                refuse.fail(r, kPanelPermanentIncome,
                            "is " + shortNumber(v) + ", not a rank in [0, 1] (permanent_income = \"level\" "
                                                     "takes levels)");
        }
        if (t.mapped(kPanelWeight)) {
            const double v = t.values[kPanelWeight][r];
            if (std::isnan(v)) refuse.fail(r, kPanelWeight, "is empty; a weighted table weighs every row");
            if (!(v >= 0) || std::isinf(v)) refuse.fail(r, kPanelWeight, "is " + shortNumber(v) + ", not a weight of 0 or more");
        }
        // Amounts may be empty or negative, so a wealth of -500 passes; only infinities are
        // refused.
        for (PanelColumn c : {kPanelWealth, kPanelOopMedical, kPanelTotalMedical, kPanelConsumption})
            if (t.mapped(c) && std::isinf(t.values[c][r]))
                refuse.fail(r, c, "is " + shortNumber(t.values[c][r]) + ", not a finite amount");
    }
}

// The one value of a per-person column over the person's rows (NaN when
// none gives it); refuses two rows that differ.
double personValue(const PersonYearTable& t, const Refusal& refuse, PanelColumn c, const std::vector<std::size_t>& rows) {
    if (!t.mapped(c)) return kNaN;
    double value = kNaN;
    // The row that first gave the value, kept for the message. Over a person's rows, empty, 1,
    // empty, 1 gives 1, while 0 then 1 is refused at the second value. The comparison is exact.
    std::size_t from = 0;
    for (std::size_t r : rows) {
        const double v = t.values[c][r];
        if (std::isnan(v)) continue;
        if (std::isnan(value)) {
            value = v;
            from = r;
        } else if (v != value) {
            refuse.fail(r, c, "is " + shortNumber(v) + " for person '" + t.id[r] + "', " + shortNumber(value) +
                                  " on " + t.lineWord + " " + std::to_string(t.lines[from]) +
                                  "; a person has one");
        }
    }
    return value;
}

// Ranks in [0, 1] of the levels: the mean position of equal levels over
// n - 1 (0.5 for one person). The income groups depend only on the order.
std::vector<double> ranksOf(const std::vector<double>& levels) {
    // The levels must hold no NaN, which would leave the sort without a consistent order;
    // personYears refuses people without an income before it calls this.
    const std::size_t n = levels.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels[a] < levels[b]; });
    std::vector<double> rank(n, 0.5);
    // Also keeps n - 1 below from being 0.
    if (n < 2) return rank;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j + 1 < n && levels[order[j + 1]] == levels[order[i]]) ++j;
        // i and j are the first and last sorted positions of a run of equal levels. Levels 10, 20,
        // 20, 40 give ranks 0, 0.5, 0.5, 1: the two 20s sit at positions 1 and 2, so their rank is
        // 1.5 / 3.
        const double mid = (static_cast<double>(i) + static_cast<double>(j)) / 2 / static_cast<double>(n - 1);
        for (std::size_t k = i; k <= j; ++k) rank[order[k]] = mid;
        i = j + 1;
    }
    return rank;
}

}  // namespace

const std::array<const char*, kPanelColumns>& panelColumnKeys() {
    // The array is indexed by PanelColumn, so its order must follow the enumerators.
    static const std::array<const char*, kPanelColumns> keys = {
        "id",     "age",         "alive",         "sex",         "permanent_income", "health",
        "wealth", "oop_medical", "total_medical", "consumption", "on_floor",         "weight"};
    return keys;
}

PersonYears personYears(const PersonYearTable& t, const std::string& wealthName, int firstRow) {
    const Refusal refuse{t};
    // Starts at 1 because column 0 is the id, whose texts are in t.id. The sizes must be compared
    // before checkRows, which indexes each mapped column by the id's row count.
    for (int c = 1; c < kPanelColumns; ++c)
        if (t.mapped(static_cast<PanelColumn>(c)) && t.values[c].size() != t.id.size())
            throw InputError(t.source + ": column " + panelColumnKeys()[c] + " holds another number of rows than id");
    if (!t.mapped(kPanelAge) || !t.mapped(kPanelAlive))
        throw InputError(t.source + ": the columns id, age and alive are always mapped");
    if (t.id.empty()) throw InputError(t.source + ": holds no rows");
    checkRows(t, refuse);

    // People in the order of their first row, each person's rows by age.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::vector<std::size_t>> rowsOf;
    for (std::size_t r = 0; r < t.id.size(); ++r) {
        // emplace leaves the entry of a known id alone, so the first row fixes a person's index:
        // ids B, A, B make B person 0 and A person 1. out.people is filled in the same order, so
        // index p means the same person in both.
        const auto [it, fresh] = index.emplace(t.id[r], rowsOf.size());
        if (fresh) rowsOf.emplace_back();
        rowsOf[it->second].push_back(r);
    }
    const auto age = [&](std::size_t r) { return static_cast<int>(t.values[kPanelAge][r]); };
    PersonYears out;
    int periods = 0;
    for (std::vector<std::size_t>& rows : rowsOf) {
        std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return age(a) < age(b); });
        for (std::size_t k = 1; k < rows.size(); ++k) {
            const std::size_t r = rows[k], before = rows[k - 1];
            // After the sort a repeated age lies next to its twin. The later table row is the one
            // refused, and the earlier one is named as the first.
            if (age(r) == age(before))
                refuse.fail(std::max(r, before), "person '" + t.id[r] + "' has a second row for age " +
                                                     std::to_string(age(r)) + " (the first on " + t.lineWord + " " +
                                                     std::to_string(t.lines[std::min(r, before)]) + ")");
            // Comparing neighbours is enough: alive is 0 or 1 by now, so a living row anywhere
            // after a dead one means some neighbouring pair goes from 0 to 1.
            if (t.values[kPanelAlive][r] == 1 && t.values[kPanelAlive][before] == 0)
                refuse.fail(r, "person '" + t.id[r] + "' is alive at age " + std::to_string(age(r)) +
                                   " after a death by age " + std::to_string(age(before)) + " (" + t.lineWord + " " +
                                   std::to_string(t.lines[before]) + ")");
        }
        PanelPerson p;
        p.id = t.id[rows.front()];
        p.firstAge = age(rows.front());
        // Both ends count, so rows at ages 70, 72 and 75 span 6 years.
        p.years = age(rows.back()) - p.firstAge + 1;
        p.firstLine = t.lines[rows.front()];
        p.sex = personValue(t, refuse, kPanelSex, rows);
        // Without this test an unmapped column would overwrite the person's default weight with
        // NaN.
        if (t.mapped(kPanelWeight)) p.weight = personValue(t, refuse, kPanelWeight, rows);
        if (t.mapped(kPanelPermanentIncome)) {
            p.permanentIncome = personValue(t, refuse, kPanelPermanentIncome, rows);
            if (std::isnan(p.permanentIncome))
                refuse.fail(rows.front(), kPanelPermanentIncome,
                            "is empty in every row of person '" + p.id + "'; the income groups need it");
        }
        periods = std::max(periods, p.years);
        out.people.push_back(p);
    }
    // A rank needs everyone's level, so permanentIncome holds the level itself until all people
    // are read. Ranks given in the table stay as they are.
    if (t.incomeLevels && t.mapped(kPanelPermanentIncome)) {
        std::vector<double> levels;
        for (const PanelPerson& p : out.people) levels.push_back(p.permanentIncome);
        const std::vector<double> ranks = ranksOf(levels);
        for (std::size_t i = 0; i < ranks.size(); ++i) out.people[i].permanentIncome = ranks[i];
    }

    // The waves' spacing: the most common gap between a person's rows (the
    // smallest of equals; 1 without any).
    std::map<int, long long> gaps;
    for (const std::vector<std::size_t>& rows : rowsOf)
        for (std::size_t k = 1; k < rows.size(); ++k) ++gaps[age(rows[k]) - age(rows[k - 1])];
    int wave = 1;
    long long most = 0;
    // The map runs through the gaps in rising order and only a strictly larger count replaces the
    // choice, so gaps of 1 and 2 seen equally often give 1.
    for (const auto& [gap, count] : gaps)
        if (count > most) wave = gap, most = count;

    MomentSample& s = out.sample;
    s.wealthName = wealthName;
    s.numPeriods = periods;
    s.firstRow = firstRow;
    const std::size_t n = out.people.size(), cells = n * static_cast<std::size_t>(periods);
    s.simulated.assign(n, 1);
    for (auto* v : {&s.alive, &s.onFloor, &s.observed}) v->assign(cells, 0);
    for (auto* v : {&s.wealth, &s.consumption, &s.oopMedical, &s.totalMedical, &out.health}) v->assign(cells, kNaN);
    // Sized only when the column is mapped, and 0 until a row gives a value, so an empty entry is
    // not taken for a person off the floor.
    if (t.mapped(kPanelOnFloor)) s.floorKnown.assign(cells, 0);
    if (t.mapped(kPanelWeight)) s.weight.resize(n);
    const std::pair<PanelColumn, std::vector<double>*> amounts[] = {{kPanelWealth, &s.wealth},
                                                                    {kPanelConsumption, &s.consumption},
                                                                    {kPanelOopMedical, &s.oopMedical},
                                                                    {kPanelTotalMedical, &s.totalMedical},
                                                                    {kPanelHealth, &out.health}};
    for (std::size_t p = 0; p < n; ++p) {
        const PanelPerson& person = out.people[p];
        s.permanentIncome.push_back(person.permanentIncome);
        s.firstAge.push_back(person.firstAge - firstRow);
        if (!s.weight.empty()) s.weight[p] = person.weight;
        for (std::size_t r : rowsOf[p]) {
            // Years run within a person: with 6 periods, person 2 at age 73, first seen at 70,
            // lands in cell 2 * 6 + 3 = 15. The offset stays below periods because periods is the
            // longest span of any person.
            const std::size_t j = p * periods + static_cast<std::size_t>(age(r) - person.firstAge);
            s.observed[j] = 1;
            s.alive[j] = t.values[kPanelAlive][r] == 1;
            // An empty value is copied as NaN, so a cell can be observed and still lack an amount.
            for (const auto& [c, values] : amounts)
                if (t.mapped(c)) (*values)[j] = t.values[c][r];
            if (t.mapped(kPanelOnFloor) && !std::isnan(t.values[kPanelOnFloor][r])) {
                s.floorKnown[j] = 1;
                s.onFloor[j] = t.values[kPanelOnFloor][r] == 1;
            }
        }
        // After a death the person is dead in every later wave to the
        // sample's last period, as a run counts its dead years: a panel
        // keeps no rows for the dead, and shareAlive would otherwise count
        // each death once and then lose the person.
        const std::size_t last = rowsOf[p].back();
        if (t.values[kPanelAlive][last] == 0)
            for (int k = age(last) - person.firstAge + wave; k < periods; k += wave)
                s.observed[p * periods + static_cast<std::size_t>(k)] = 1;
    }
    // Records which moments the table can support. The share alive needs no test because a table
    // without the alive column was refused at the start.
    out.families[kShareAlive] = true;
    out.families[kMedianWealth] = out.families[kMeanWealth] = t.mapped(kPanelWealth);
    out.families[kMeanConsumption] = t.mapped(kPanelConsumption);
    out.families[kMeanOopMedical] = t.mapped(kPanelOopMedical);
    out.families[kMeanTotalMedical] = t.mapped(kPanelTotalMedical);
    out.families[kShareOnFloor] = t.mapped(kPanelOnFloor);
    return out;
}

}  // namespace kestrune
