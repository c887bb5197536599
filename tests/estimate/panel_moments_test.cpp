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
#include "driver/panel_sample.h"
#include "estimate/panel_moments.h"
#include "formats/matrix_file.h"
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
    std::string out = "id,age,alive,pi,wealth,oop,total,cons,floor,sex,health\n";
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
               shortest(total) + "," + row[t.column("conssim")] + "," + (onFloor ? "1" : "0") + "," +
               row[t.column("sex")] + "," + row[t.column("health")] + "\n";
    }
    return out;
}

std::vector<double> fmtValues(const std::string& dir, const std::string& stem) {
    return loadMatrix(dir + "/" + stem + ".fmt").data;
}

// The sample --sample wrote of the run's exported people: the run's people
// (those it simulates, in order) in their first observed year, their
// statuses and health over the moments' rows; and the program runs on it.
void expectSampleOfRun(const RoundTrip& c, const std::string& io, const std::string& sample) {
    const std::vector<double> simvec = fmtValues(io, "simvec"), status = fmtValues(io, "mssim2");
    const int n = static_cast<int>(simvec[0]), T = static_cast<int>(simvec[1]);
    const bool k45 = c.program == std::string("kestrune45");
    const std::vector<double> pi = fmtValues(io, "pisim96"), age = fmtValues(io, "agesim96"),
                              wealth = k45 ? fmtValues(io, "asim96") : fmtValues(io, "cohsim");
    const std::vector<double> healthOf[2] = {fmtValues(io, "healsimh"), fmtValues(io, "healsimw")};
    std::vector<int> people;
    for (int i = 0; i < n; ++i)
        if (status[i] == 1 || status[i] == 2) people.push_back(i);
    const int m = static_cast<int>(people.size());
    EXPECT_EQ(fmtValues(sample, "simvec"), (std::vector<double>{double(m), double(T)}));
    const std::vector<double> gotPi = fmtValues(sample, "pisim96"), gotAge = fmtValues(sample, "agesim96"),
                              gotWealth = fmtValues(sample, k45 ? "asim96" : "cohsim96"),
                              gotStatus = fmtValues(sample, "mstatsim"), gotHealth = fmtValues(sample, "healsimh");
    for (int k = 0; k < m; ++k) {
        const int i = people[k];
        SCOPED_TRACE("person " + std::to_string(i));
        EXPECT_EQ(gotPi[k], pi[i]);
        EXPECT_EQ(gotAge[k], age[i]);
        // kestrune20's initial cash on hand: that of the first observed year (row 1).
        if (status[static_cast<std::size_t>(c.firstRow) * n + i] != 0) {
            EXPECT_EQ(gotWealth[k], wealth[static_cast<std::size_t>(c.firstRow) * n + i]);
        }
        for (int t = c.firstRow; t < c.firstRow + T; ++t) {
            const std::size_t run = static_cast<std::size_t>(t) * n + i, got = static_cast<std::size_t>(t) * m + k;
            EXPECT_EQ(gotStatus[got], status[run]) << "period " << t;
            if (status[run] != 0) {
                EXPECT_EQ(gotHealth[got], std::floor(healthOf[status[i] == 2][run] + 0.0001));
            }
        }
    }
    writePanels(c.program, sample);
    const std::vector<double> simulated = fmtValues(sample, "mssim2");
    for (int t = c.firstRow; t < c.firstRow + T; ++t)
        for (int k = 0; k < m; ++k)
            EXPECT_EQ(simulated[static_cast<std::size_t>(t) * m + k], gotStatus[static_cast<std::size_t>(t) * m + k]);
}

// The tidy table kestrune-export writes of a small run, read back with its
// columns mapped, gives simulate-moments' moments and covariance to the byte;
// its sample (--sample) holds the run's people and the program runs on it.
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
                                             "\"\ninputs = \"iofiles\"\nmin_cell = 20\ndraws = 200\nseed = 7\n" +
                                             c.groups +
                                             "[columns]\nid = \"id\"\nage = \"age\"\nalive = \"alive\"\n"
                                             "permanent_income = \"pi\"\nwealth = \"wealth\"\noop_medical = \"oop\"\n"
                                             "total_medical = \"total\"\nconsumption = \"cons\"\non_floor = \"floor\"\n"
                                             "sex = \"sex\"\nhealth = \"health\"\n");
        std::vector<std::string> notes;
        dataMomentsCommand(readPanelMomentsConfig(dir.file("data.toml")), dir.file("data.csv"), 2,
                           [&](const std::string& n) { notes.push_back(n); }, dir.file("sample"));
        EXPECT_EQ(readText(dir.file("data.csv")), readText(dir.file("simulated.csv")));
        EXPECT_EQ(readText(dir.file("data_cov.csv")), readText(dir.file("simulated_cov.csv")));
        EXPECT_GT(readText(dir.file("data.csv")).size(), 1000u);
        expectSampleOfRun(c, io, dir.file("sample"));
    }
}

// A hand panel: people with their ranks, weights and yearly rows.
struct HandPerson {
    std::string id;
    double rank, weight;
    int firstAge, years;
};

// People of four years or more die in their last; with `deaths` false nobody dies.
PersonYearTable handTable(const std::vector<HandPerson>& people, bool weighted, int skipAgeParity = -1,
                          bool deaths = true) {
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
            const bool alive = k < p.years - 1 || p.years < 4 || !deaths;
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
// even-age person-periods in its cells, and the moments over them (nobody
// dies: the dead's later waves are the next test's).
TEST(PanelMoments, DroppingOddYearsDropsExactlyThosePersonPeriods) {
    const PersonYearTable annual = handTable(kHandPeople, false, -1, false),
                          waves = handTable(kHandPeople, false, 1, false);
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

// A panel keeps no rows after a death; shareAlive counts the dead in every
// later wave to the panel's last, as a run counts its dead years. Person a
// dies at 74, b at 78 (waves two years apart, 70 to 78): a is dead at 76 and
// 78 in the 75-79 cells, where without them a would have no cell at all.
TEST(PanelMoments, TheDeadCountInEveryLaterWave) {
    const PersonYearTable t = handTable({{"a", 0.2, 1, 70, 5}, {"b", 0.8, 1, 70, 9}}, false, 1);
    const NamedMoments m = handMoments(t);
    std::vector<std::pair<double, long long>> late, all;
    for (std::size_t k = 0; k < m.names.size(); ++k) {
        if (m.names[k].rfind("shareAlive:75-79:", 0) == 0) late.push_back({m.values[k], m.cells[k]});
        if (m.names[k].rfind("shareAlive:all:", 0) == 0) all.push_back({m.values[k], m.cells[k]});
    }
    std::sort(late.begin(), late.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(late, (std::vector<std::pair<double, long long>>{{0.0, 2}, {0.5, 2}}));
    EXPECT_EQ(all, (std::vector<std::pair<double, long long>>{{0.4, 5}, {0.8, 5}}));
}

// Each bad table, refused naming the table, the line and the column; and
// each table or setting --sample refuses, before anything is written.
TEST(PanelMoments, RefusesBadTablesByNameAndLine) {
    const std::string header = "pid,age,alive,rank,assets,w\n";
    const std::string good = "1,70,1,0.5,100,1\n1,72,1,0.5,90,1\n2,71,1,0.2,50,2\n";
    const std::string sampleHeader = "pid,age,alive,rank,assets,w,sex,h\n";
    const std::string sampleGood = sampleHeader + "1,70,1,0.5,100,1,0,0\n1,72,1,0.5,90,1,0,1\n2,71,1,0.2,50,2,1,0\n";
    const std::string sampleColumns = "sex = \"sex\"\nhealth = \"h\"\n";
    TempDir demo;
    const std::string io = demo.file("iofiles");
    ASSERT_EQ(std::system((std::string(KESTRUNE45_DEMO_EXE) + " --people 5 " + io + " > /dev/null").c_str()), 0);
    const std::string inputs = "inputs = \"" + io + "\"\n";
    enum Sample { none, ownDir, inputsDir };
    struct Case {
        const char* what;
        std::string table;
        std::string message;
        Sample sample = none;
        std::string top = "";      // keys before [columns]
        std::string columns = "";  // more of [columns]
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
        {"sample without inputs", sampleGood, "data.toml: --sample needs the key inputs", ownDir, "", sampleColumns},
        {"sample without sex", sampleGood, "panel.csv: the program's sample needs the sex column", ownDir, inputs,
         "health = \"h\"\n"},
        {"sample before the model's ages", sampleGood + "3,60,1,0.5,10,1,0,0\n",
         "panel.csv: line 5: column 'age' (age) is 60 for person '3', whose initial age 60 lies before the model's "
         "first age 70",
         ownDir, inputs, sampleColumns},
        {"sample without first wealth", sampleGood + "3,75,1,0.5,,1,1,0\n3,77,1,0.5,10,1,1,0\n",
         "panel.csv: line 5: column 'assets' (wealth) is empty for person '3' in their first observed year", ownDir,
         inputs, sampleColumns},
        {"sample without health", sampleGood + "3,75,1,0.5,5,1,1,\n",
         "panel.csv: line 5: column 'h' (health) is empty in every living year of person '3'", ownDir, inputs,
         sampleColumns},
        {"sample over its inputs", sampleGood, "job.fmt: is a file data-moments reads", inputsDir, inputs,
         sampleColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeText(dir.file("panel.csv"), c.table.rfind("pid,", 0) == 0 ? c.table : header + c.table);
        writeText(dir.file("data.toml"), "table = \"panel.csv\"\nprogram = \"kestrune45\"\ndraws = 10\n" + c.top +
                                         "[columns]\nid = \"pid\"\nage = \"age\"\nalive = \"alive\"\n"
                                         "permanent_income = \"rank\"\nwealth = \"assets\"\nweight = \"w\"\n" +
                                         c.columns);
        const std::string sampleDir = c.sample == ownDir ? dir.file("sample") : c.sample == inputsDir ? io : "";
        const std::string before = readText(io + "/pisim96.fmt");
        try {
            dataMomentsCommand(readPanelMomentsConfig(dir.file("data.toml")), dir.file("out.csv"), 1,
                               [](const std::string&) {}, sampleDir);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("sample")));
        EXPECT_EQ(readText(io + "/pisim96.fmt"), before);
    }
}

}  // namespace

namespace {

// A hand panel of the sample's rules: rows "age,alive,health" per person
// (health empty where not observed), men unless `woman`.
struct SamplePerson {
    std::string id;
    bool woman;
    double rank, wealth;
    std::vector<std::array<double, 3>> rows;
};

PersonYearTable sampleTable(const std::vector<SamplePerson>& people) {
    PersonYearTable t;
    t.source = "hand.csv";
    for (int c : {kPanelAge, kPanelAlive, kPanelSex, kPanelPermanentIncome, kPanelHealth, kPanelWealth})
        t.columnNames[c] = panelColumnKeys()[c];
    long long line = 2;
    for (const SamplePerson& p : people)
        for (const auto& [age, alive, health] : p.rows) {
            t.lines.push_back(line++);
            t.id.push_back(p.id);
            t.values[kPanelAge].push_back(age);
            t.values[kPanelAlive].push_back(alive);
            t.values[kPanelSex].push_back(p.woman ? 1 : 0);
            t.values[kPanelPermanentIncome].push_back(p.rank);
            t.values[kPanelHealth].push_back(health);
            t.values[kPanelWealth].push_back(alive == 1 ? p.wealth + age : NAN);
        }
    return t;
}

// Years between waves take the wave before (a death between waves happens at
// the wave recording it), a living year without health the health before
// it (the first observed before that), a person alive at their last row
// stays alive to the end unless past the model's last age, and kestrune20's
// initial period, a year before the first observed, takes that year's values.
TEST(PanelSample, HistoriesFollowTheDocumentedRules) {
    const std::vector<SamplePerson> people = {
        {"waves", false, 0.2, 1000, {{70, 1, 0}, {72, 1, 1}, {74, 1, NAN}}},
        {"dies", true, 0.7, 500, {{70, 1, NAN}, {71, 1, 1}, {72, 1, 0}, {74, 0, NAN}}},
        {"old", false, 0.9, 9000, {{101, 1, 1}, {103, 1, 1}}},
        {"dead", true, 0.4, 0, {{80, 0, NAN}}},
    };
    const PersonYearTable table = sampleTable(people);
    struct Case {
        int firstRow, ageMin;
        std::vector<double> age;
        std::vector<std::vector<double>> status, health;  // per person, rows 0 .. 5
    } cases[] = {
        {0, 70, {70, 70, 101, 80},
         {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
         {{0, 0, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
        {1, 69, {69, 69, 100, 79},
         {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 0}, {1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
         {{0, 0, 0, 1, 1, 1}, {1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("firstRow " + std::to_string(c.firstRow));
        const PanelSample s = panelSample(table, personYears(table, "Assets", c.firstRow), {c.firstRow, c.ageMin, 102, 3});
        ASSERT_EQ(s.numSim, 4);
        ASSERT_EQ(s.numSimPeriods, 5);  // the longest span of a person's rows
        EXPECT_EQ(s.age, c.age);
        EXPECT_EQ(s.permanentIncome, (std::vector<double>{0.2, 0.7, 0.9, 0.4}));
        EXPECT_EQ(s.wealth, (std::vector<double>{1070, 570, 9101, 0}));  // the first observed year's
        for (int i = 0; i < 4; ++i)
            for (int t = 0; t <= 5; ++t) {
                EXPECT_EQ(s.status[static_cast<std::size_t>(t) * 4 + i], c.status[i][t]) << people[i].id << " row " << t;
                EXPECT_EQ(s.health[static_cast<std::size_t>(t) * 4 + i], c.health[i][t]) << people[i].id << " row " << t;
            }
        // Draws on (0, 1) from the seed: another seed, other draws.
        const PanelSample other = panelSample(table, personYears(table, "Assets", c.firstRow), {c.firstRow, c.ageMin, 102, 4});
        EXPECT_NE(s.transitoryDraws, other.transitoryDraws);
        for (const std::vector<double>* d : {&s.firstShockDraw, &s.transitoryDraws, &s.persistentDraws})
            for (double u : *d) EXPECT_TRUE(u > 0 && u < 1) << u;
    }
}

}  // namespace
