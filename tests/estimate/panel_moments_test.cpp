// data-moments: a survey panel's moments by the one moment code. The tidy
// table of a run read back gives simulate-moments' files to the byte; a
// weight of 2 is the person twice; years the panel lacks are in no cell;
// each bad table is refused by name and line.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "estimate/moment_covariance.h"
#include "estimate/panel_moments.h"
#include "estimate/simulate_moments.h"
#include "formats/export/panel_export.h"
#include "kestrune20/run.h"
#include "kestrune45/run.h"
#include "shell/model_registry.h"
#include "tests/common/test_dir.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeText;

std::string shortest(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// How a program's tidy table maps onto the panel's columns.
struct RoundTrip {
    const char* program;
    int firstRow;             // the rows the moments use: firstRow .. firstRow + numSimPeriods - 1
    const char* wealth;
    std::vector<const char*> total;  // summed into total medical spending
    const char* oop;
    std::vector<const char*> floor;  // any of them > 0: on the floor
    const char* groups;              // the TOML's grouping lines
    kestrune::MomentGroups momentGroups;
};

void writePanels(const std::string& program, const std::string& io) {
    RunSettings settings;
    settings.threads = 2;
    settings.ruleText = false;
    settings.panelDir = io;
    settings.messages = [](std::string_view) {};
    if (program == "kestrune45")
        kestrune45::run(kestrune45::loadInputs(io), settings);
    else
        kestrune20::run(kestrune20::loadInputs(io), settings);
}

// The simulated people's rows of the export, with alive from the status and
// the sums and flags the moments read.
std::string panelOfExport(const CsvTable& t, const RoundTrip& c, int periods) {
    const int id = t.column("id"), period = t.column("period"), status = t.column("status");
    std::string out = "id,age,alive,pi,wealth,oop,total,cons,floor\n";
    std::map<std::string, bool> simulated;
    for (const auto& row : t.rows)
        if (row[period] == "0") simulated[row[id]] = row[status] == "1" || row[status] == "2";
    const auto value = [&](const std::vector<std::string>& row, const char* column) {
        const std::string& f = row[t.column(column)];
        return f.empty() ? 0.0 : std::stod(f);
    };
    for (const auto& row : t.rows) {
        const int p = std::stoi(row[period]);
        if (!simulated[row[id]] || p < c.firstRow || p >= c.firstRow + periods) continue;
        double total = 0;
        for (const char* f : c.total) total += value(row, f);
        bool onFloor = false;
        for (const char* f : c.floor) onFloor = onFloor || value(row, f) > 0;
        out += row[id] + "," + row[t.column("age")] + "," + (row[status] == "0" ? "0" : "1") + "," +
               row[t.column("permanentIncome")] + "," + row[t.column(c.wealth)] + "," + row[t.column(c.oop)] + "," +
               shortest(total) + "," + row[t.column("conssim")] + "," + (onFloor ? "1" : "0") + "\n";
    }
    return out;
}

// The tidy table kestrune-export writes of a small run, read back with its
// columns mapped, gives simulate-moments' moments and covariance to the byte.
TEST(PanelMoments, ExportedRunGivesSimulateMomentsFilesToTheByte) {
    const RoundTrip cases[] = {
        {"kestrune45", 0, "asstsim", {"totmedexsim"}, "oopmedexsim", {"transfersim", "Medicaidsim"}, "", {}},
        {"kestrune20", 1, "cohsim", {"medexsim", "Medicaidsim"}, "medexsim", {"transfersim", "Medicaidsim"},
         "income_groups = 5\ncohorts = [[0, 77], [78, 130]]\n", {5, {{0, 77}, {78, 130}}}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        const std::string io = dir.file("iofiles");
        const std::string demo = std::string(c.program == std::string("kestrune45") ? KESTRUNE45_DEMO_EXE : KESTRUNE20_DEMO_EXE);
        ASSERT_EQ(std::system((demo + " --people 300 " + io + " > /dev/null").c_str()), 0);
        BootstrapSettings bootstrap;
        bootstrap.draws = 200;
        bootstrap.seed = 7;
        bootstrap.threads = 2;
        estimate::MomentGroups groups{c.momentGroups.incomeGroups, c.momentGroups.cohorts};
        writeDataMoments(dataMoments(momentsAtBase(c.program, io, "exact", groups, 2, bootstrap), 20),
                         dir.file("simulated.csv"), false);

        writePanels(c.program, io);
        const exporter::RunPanels run = exporter::loadRunPanels(io, modelDescription(c.program));
        std::string tidy;
        exporter::writeCsv(run, [&](const std::string& piece) { tidy += piece; });
        writeText(dir.file("tidy.csv"), tidy);
        writeText(dir.file("panel.csv"), panelOfExport(readCsvTable(dir.file("tidy.csv")), c, run.numSimPeriods));
        writeText(dir.file("data.toml"), std::string("table = \"panel.csv\"\nprogram = \"") + c.program +
                                             "\"\nmin_cell = 20\ndraws = 200\nseed = 7\n" + c.groups +
                                             "[columns]\nid = \"id\"\nage = \"age\"\nalive = \"alive\"\n"
                                             "permanent_income = \"pi\"\nwealth = \"wealth\"\noop_medical = \"oop\"\n"
                                             "total_medical = \"total\"\nconsumption = \"cons\"\non_floor = \"floor\"\n");
        std::vector<std::string> notes;
        dataMomentsCommand(readPanelMomentsConfig(dir.file("data.toml")), dir.file("data.csv"), 2,
                           [&](const std::string& n) { notes.push_back(n); });
        EXPECT_EQ(readText(dir.file("data.csv")), readText(dir.file("simulated.csv")));
        EXPECT_EQ(readText(dir.file("data_cov.csv")), readText(dir.file("simulated_cov.csv")));
        EXPECT_GT(readText(dir.file("data.csv")).size(), 1000u);
    }
}

// A hand panel: people with their ranks, weights and yearly rows.
struct HandPerson {
    std::string id;
    double rank, weight;
    int firstAge, years;
};

PersonYearTable handTable(const std::vector<HandPerson>& people, bool weighted, int skipAgeParity = -1) {
    PersonYearTable t;
    t.source = "hand.csv";
    for (int c : {kPanelAge, kPanelAlive, kPanelPermanentIncome, kPanelWealth, kPanelConsumption, kPanelOnFloor})
        t.columnNames[c] = panelColumnKeys()[c];
    if (weighted) t.columnNames[kPanelWeight] = "w";
    long long line = 2;
    for (const HandPerson& p : people)
        for (int k = 0; k < p.years; ++k) {
            const int age = p.firstAge + k;
            if (skipAgeParity >= 0 && age % 2 == skipAgeParity) continue;
            const bool alive = k < p.years - 1 || p.years < 4;
            t.lines.push_back(line++);
            t.id.push_back(p.id);
            t.values[kPanelAge].push_back(age);
            t.values[kPanelAlive].push_back(alive ? 1 : 0);
            t.values[kPanelPermanentIncome].push_back(p.rank);
            t.values[kPanelWealth].push_back(alive ? 1000 * p.rank + 37 * k : NAN);
            t.values[kPanelConsumption].push_back(k % 3 == 1 ? NAN : 10 + p.rank * k);  // some years missing
            t.values[kPanelOnFloor].push_back(alive ? (p.rank < 0.3 && k > 2 ? 1 : 0) : NAN);
            if (weighted) t.values[kPanelWeight].push_back(p.weight);
        }
    return t;
}

const std::vector<HandPerson> kHandPeople = {
    {"a", 0.15, 1, 70, 9}, {"b", 0.55, 1, 72, 6}, {"c", 0.9, 1, 71, 12}, {"d", 0.35, 1, 74, 3},
    {"e", 0.7, 1, 70, 10}, {"f", 0.05, 1, 73, 8}, {"g", 0.45, 1, 75, 5},
};

NamedMoments handMoments(const PersonYearTable& t, const kestrune::MomentGroups& groups = {}) {
    return namedMoments(computeMoments(personYears(t, "Assets", 0).sample, groups));
}

// A person of weight 2 has the moments of that person twice (medians, means,
// shares and the income groups alike).
TEST(PanelMoments, WeightOfTwoIsThePersonTwice) {
    for (const char* twice : {"a", "c", "e"}) {
        SCOPED_TRACE(twice);
        std::vector<HandPerson> weighted = kHandPeople, repeated = kHandPeople;
        for (HandPerson& p : weighted)
            if (p.id == twice) p.weight = 2;
        for (const HandPerson& p : kHandPeople)
            if (p.id == twice) repeated.push_back({p.id + "'", p.rank, 1, p.firstAge, p.years});
        for (const kestrune::MomentGroups& groups : {kestrune::MomentGroups{3, {}}, kestrune::MomentGroups{5, {}}}) {
            const NamedMoments w = handMoments(handTable(weighted, true), groups);
            const NamedMoments r = handMoments(handTable(repeated, false), groups);
            EXPECT_EQ(w.names, r.names);  // the same cells: the income groups agree
            ASSERT_EQ(w.values.size(), r.values.size());
            for (std::size_t k = 0; k < w.values.size(); ++k) {
                if (std::isnan(r.values[k])) {
                    EXPECT_TRUE(std::isnan(w.values[k])) << w.names[k];
                    continue;
                }
                // The same sums, added in another order.
                const bool exact = w.names[k].rfind("median", 0) == 0 || w.names[k].rfind("share", 0) == 0;
                if (exact)
                    EXPECT_EQ(w.values[k], r.values[k]) << w.names[k];
                else
                    EXPECT_NEAR(w.values[k], r.values[k], 1e-12 * std::abs(r.values[k])) << w.names[k];
            }
        }
    }
}

// Waves two years apart: the panel without its odd ages has exactly the
// even-age person-periods in its cells, and the moments over them.
TEST(PanelMoments, DroppingOddYearsDropsExactlyThosePersonPeriods) {
    const PersonYearTable annual = handTable(kHandPeople, false), waves = handTable(kHandPeople, false, 1);
    const PersonYears full = personYears(annual, "Assets", 0);
    PersonYears evenOnly = full;  // the annual sample with its odd ages unobserved
    for (int p = 0; p < full.sample.people(); ++p)
        for (int k = 0; k < full.sample.numPeriods; ++k)
            if ((full.people[p].firstAge + k) % 2 == 1)
                evenOnly.sample.observed[static_cast<std::size_t>(p) * full.sample.numPeriods + k] = 0;
    const NamedMoments got = handMoments(waves), want = namedMoments(computeMoments(evenOnly.sample, {}));
    EXPECT_EQ(got.names, want.names);
    EXPECT_EQ(got.cells, want.cells);
    ASSERT_EQ(got.values.size(), want.values.size());
    for (std::size_t k = 0; k < got.values.size(); ++k)
        EXPECT_TRUE(std::isnan(got.values[k]) ? std::isnan(want.values[k]) : got.values[k] == want.values[k])
            << got.names[k];
    // The person-periods: every even-age row, in shareAlive's cells.
    long long rows = 0, counted = 0;
    for (double age : annual.values[kPanelAge]) rows += static_cast<int>(age) % 2 == 0;
    for (std::size_t k = 0; k < got.names.size(); ++k)
        if (got.names[k].rfind("shareAlive:", 0) == 0 && got.names[k].find(":all:") == std::string::npos)
            counted += got.cells[k];
    EXPECT_EQ(counted, rows);
    EXPECT_EQ(static_cast<long long>(waves.id.size()), rows);
}

// Each bad table, refused naming the table, the line and the column.
TEST(PanelMoments, RefusesBadTablesByNameAndLine) {
    const std::string header = "pid,age,alive,rank,assets,w\n";
    const std::string good = "1,70,1,0.5,100,1\n1,72,1,0.5,90,1\n2,71,1,0.2,50,2\n";
    struct Case {
        const char* what;
        std::string table;
        std::string message;
    } cases[] = {
        {"missing column", "pid,age,alive,rank,w\n1,70,1,0.5,1\n", "panel.csv: no column 'assets' (wealth in "},
        {"age out of range", good + "3,131,1,0.5,10,1\n", "panel.csv: line 5: column 'age' (age) is 131, not a whole age from 0 to 130"},
        {"age not whole", good + "3,70.5,1,0.5,10,1\n", "panel.csv: line 5: column 'age' (age) is 70.5"},
        {"rank out of range", good + "3,70,1,1.5,10,1\n", "panel.csv: line 5: column 'rank' (permanent_income) is 1.5, not a rank in [0, 1]"},
        {"two rows for one year", good + "1,72,1,0.5,80,1\n", "panel.csv: line 5: person '1' has a second row for age 72 (the first on line 3)"},
        {"alive after death", header.substr(0, 0) + "1,70,1,0.5,100,1\n1,72,0,0.5,,1\n1,74,1,0.5,80,1\n",
         "panel.csv: line 4: person '1' is alive at age 74 after a death by age 72 (line 3)"},
        {"negative weight", good + "3,70,1,0.5,10,-1\n", "panel.csv: line 5: column 'w' (weight) is -1, not a weight of 0 or more"},
        {"non-numeric", good + "3,70,1,0.5,lots,1\n", "panel.csv: line 5: column 'assets' (wealth) holds 'lots', not a number"},
        {"alive not 0 or 1", good + "3,70,2,0.5,10,1\n", "panel.csv: line 5: column 'alive' (alive) is 2, not 0 or 1"},
        {"weight changes", good + "2,72,1,0.2,40,3\n", "panel.csv: line 5: column 'w' (weight) is 3 for person '2', 2 on line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeText(dir.file("panel.csv"), c.table.rfind("pid,", 0) == 0 ? c.table : header + c.table);
        writeText(dir.file("data.toml"), "table = \"panel.csv\"\nprogram = \"kestrune45\"\ndraws = 10\n[columns]\n"
                                         "id = \"pid\"\nage = \"age\"\nalive = \"alive\"\npermanent_income = \"rank\"\n"
                                         "wealth = \"assets\"\nweight = \"w\"\n");
        try {
            dataMomentsCommand(readPanelMomentsConfig(dir.file("data.toml")), dir.file("out.csv"), 1,
                               [](const std::string&) {});
            ADD_FAILURE() << "not refused";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
    }
}

}  // namespace
