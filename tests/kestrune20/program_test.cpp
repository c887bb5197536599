// kestrune20 end to end: one full run on a small generated input set, checked
// by the groups of checks below, and bad inputs that must stop the run before
// the solver with a message naming the file.
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

#include "../common/test_dir.h"
#include "numerics/interp.h"
#include "formats/matrix_file.h"
#include "kestrune20/run.h"
#include "kestrune20/simulation.h"
#include "tests/common/same_files.h"
#include "support.h"

namespace kestrune20 {
namespace {

namespace fs = std::filesystem;
using kestrune::testing::lines;
using kestrune::testing::readText;
using testing::Files;

// Writes a small input set to a temporary directory, runs the program on it once for the whole
// suite, and checks its messages, text files and panels against a model prepared in this process
// from the same inputs. Later tests repeat the run through the library and with the other two
// solvers, using the first run's files or the continuous solver's panels as reference. The
// parameterised cases at the end each spoil one input and expect an early stop. Panels are written
// beside the inputs, so a test that runs the program again needs its own directory.
constexpr int kPeople = 40;
constexpr int kLast = 4;  // numSimPeriods
constexpr int kRows = kLast + 1;

struct RunResult {
    int status;
    std::string out, err;
};

// Runs the program through the shell and returns its exit status with both captured streams. args
// is pasted in as it stands, so callers quote their own paths. The two capture files in dir are
// overwritten by the next run there.
RunResult runProgram(const std::string& dir, const std::string& args) {
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    const std::string cmd = std::string("'") + KESTRUNE20_EXE + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    // A child ended by a signal has no exit status; -1 keeps it apart from the codes a program can
    // return.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
}

void writeFiles(const Files& files, const std::string& dir) {
    fs::create_directories(dir);
    for (const auto& [name, m] : files) kestrune::saveMatrix(dir + "/" + name, m.rows, m.cols, m.data.data());
}

// Formats as printf does: width is a minimum, so a longer number is printed in full and makes its
// line longer.
std::string fixed(double v, int width, int precision) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
    return buf;
}

// The demo set with the cases the simulation must treat specially: an
// individual not simulated (status 3), one whose status turns 3 later, and
// one who is alive again after a death in the input.
Files testInputs() {
    Files f = testing::demoFiles(kPeople, kLast);
    auto& status = f.at("mstatsim.fmt").data;
    // Rows are periods and columns are people: period 2 of person 1 is element 2 * 40 + 1 = 81.
    auto at = [&](int t, int i) -> double& { return status[t * kPeople + i]; };
    for (int t = 0; t < kRows; ++t) at(t, 0) = 3;
    for (int t = 0; t < kRows; ++t) at(t, 1) = 2;
    at(2, 1) = 3;
    for (int t = 0; t < kRows; ++t) at(t, 2) = 1;
    at(1, 2) = 0;
    auto& ages = f.at("agesim96.fmt").data;
    // Fixes the ages of the two special people, so the periods they live through do not depend on
    // the ages the generator gave them.
    ages[1] = ages[2] = 75;
    return f;
}

// Shares one program run among the tests that use this fixture, because a full solve is expensive.
// The state is static and set up once; tests must treat the directory, the inputs and the model as
// read-only, or later tests would compare against changed data.
class K20ProgramRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kestrune::testing::TempDir;
        files_ = new Files(testInputs());
        // The inputs and the output directory must exist before the program starts.
        writeFiles(*files_, dir_->file("io"));
        fs::create_directories(dir_->file("out"));
        result_ = new RunResult(runProgram(dir_->path(), "--iofiles '" + dir_->file("io") + "' --output '" +
                                                             dir_->file("out") + "' --threads 4"));
        // The reference model is prepared but not solved, so its grids, profiles and shocks can be
        // used while its decision rules cannot. release() hands it to TearDownTestSuite, which
        // deletes it.
        model_ = testing::prepareModel(*files_).release();
    }
    static void TearDownTestSuite() {
        delete model_;
        delete result_;
        delete files_;
        delete dir_;
    }

    static std::string out(const char* name) { return readText(dir_->file(std::string("out/") + name)); }
    // Panels come from the input directory, since the program writes them there and not under out.
    static kestrune::Matrix panel(const char* name) { return kestrune::loadMatrix(dir_->file(std::string("io/") + name)); }
    static const std::vector<double>& input(const char* name) { return files_->at(name).data; }

    static void checkExitsNormallyWithItsMessages();
    static void checkGridAndProfileFilesHoldTheModelsNumbers();
    static void checkDecisionRuleFiles();
    static void checkPanelsAreColumnsOfTheSampleSize();
    static void checkSimulatedTextFilesAreThePanels();
    static void checkSimulatedHistoriesFollowTheBudget();

    static kestrune::testing::TempDir* dir_;
    static Files* files_;
    static RunResult* result_;
    static Model* model_;
};

kestrune::testing::TempDir* K20ProgramRun::dir_ = nullptr;
Files* K20ProgramRun::files_ = nullptr;
RunResult* K20ProgramRun::result_ = nullptr;
Model* K20ProgramRun::model_ = nullptr;

void K20ProgramRun::checkExitsNormallyWithItsMessages() {
    EXPECT_EQ(result_->status, 0) << result_->err;
    EXPECT_EQ(result_->err, "");
    // The pattern covers the whole output and leaves only the elapsed time open. The 40 is
    // kPeople, so a new sample size has to be entered here too.
    const std::regex expected(
        "Solving policy functions\\. Case of a single male \n Solving policy functions\\. Case of a single female \n "
        "Finished with decision rules for singles \n simulation starts\niSimmin=0 iSimmax=40 \n"
        "This program ends in +\\d+ minutes +\\d+ seconds \n ");  // a loaded machine may take minutes
    EXPECT_TRUE(std::regex_match(result_->out, expected)) << result_->out;
}

void K20ProgramRun::checkGridAndProfileFilesHoldTheModelsNumbers() {
    const Model& m = *model_;
    std::string xA, consumA;
    for (int i = 0; i < kCashPoints; ++i) {
        xA += fixed(m.xA[i], 10, 3) + "\n";
        consumA += fixed(m.consumA[i], 10, 3) + "\n";
    }
    EXPECT_EQ(out("xA.txt"), xA);
    EXPECT_EQ(out("consumA.txt"), consumA);
    EXPECT_EQ(lines(out("parameter.txt")).size(), 19u);

    // The nesting of the loops is the line order of the files: sex, then health, then income rank,
    // with periods across. Survival and health transitions have 33 columns; income and the cost
    // moments have 34, the last being the one past the final model period.
    std::string income, survival, health, mean, sigma;
    for (int g = 0; g < 2; ++g)
        for (int s = 0; s < 5; ++s) {
            for (int t = 0; t < 34; ++t) income += fixed(m.incomeProfile(g, s, t), 20, 8);
            income += "\n";
        }
    for (int g = 0; g < 2; ++g)
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 5; ++s) {
                for (int t = 0; t < 33; ++t) survival += fixed(m.survivalProfile(g, t, h, s), 20, 8);
                for (int t = 0; t < 34; ++t) mean += fixed(m.hcLogMean(g, h, t, s), 20, 8);
                for (int t = 0; t < 34; ++t) sigma += fixed(m.hcLogSigma(g, h, t, s), 20, 8);
                survival += "\n";
                mean += "\n";
                sigma += "\n";
            }
    for (int g = 0; g < 2; ++g)
        for (int h = 0; h < 2; ++h)
            for (int hn = 0; hn < 2; ++hn)
                for (int s = 0; s < 5; ++s) {
                    for (int t = 0; t < 33; ++t) health += fixed(m.healthTransition(g, t, s, h, hn), 20, 8);
                    health += "\n";
                }
    EXPECT_EQ(out("imcprof1.txt"), income);
    EXPECT_EQ(out("survivalPro1.txt"), survival);
    EXPECT_EQ(out("profheal1.txt"), health);
    EXPECT_EQ(out("hcSingleLogMean1.txt"), mean);
    EXPECT_EQ(out("hcSingleSigma1.txt"), sigma);
}

// Blocks of 8 lines and an empty line, 235 fields of "%12.4f  " per line;
// consumption a point of consumA not above cash on hand, savings equal to
// cash on hand minus consumption, value non-decreasing in cash on hand.
void K20ProgramRun::checkDecisionRuleFiles() {
    const Model& m = *model_;
    // The file shows four decimals, so a choice is recognised by its printed text and not by its
    // number. This needs grid points that still differ after rounding.
    std::map<std::string, int> consumptionPoint;
    for (int j = 0; j < kConsumptionPoints; ++j) consumptionPoint[fixed(m.consumA[j], 12, 4)] = j;
    const std::vector<std::string> value = lines(out("valueF.txt"));
    const std::vector<std::string> consumption = lines(out("consumptionF.txt"));
    const std::vector<std::string> bequest = lines(out("bequestSF.txt"));
    // 2 sexes * 33 periods * 5 ranks * 2 health states make 660 blocks of 9 lines, or 5940.
    ASSERT_EQ(value.size(), 5940u);
    ASSERT_EQ(consumption.size(), 5940u);
    ASSERT_EQ(bequest.size(), 5940u);
    for (std::size_t l = 0; l < value.size(); ++l) {
        if (l % 9 == 8) {
            ASSERT_EQ(value[l], "");
            ASSERT_EQ(consumption[l], "");
            ASSERT_EQ(bequest[l], "");
            continue;
        }
        // 235 fields of 14 characters make 3290. The value file is read as numbers instead,
        // because a large value may be wider than its field.
        ASSERT_EQ(consumption[l].size(), 235u * 14) << "line " << l;
        ASSERT_EQ(bequest[l].size(), 235u * 14) << "line " << l;
        std::istringstream values(value[l]);
        double previous = -INFINITY;
        for (int x = 0; x < kCashPoints; ++x) {
            const std::string c = consumption[l].substr(14 * x, 12);
            ASSERT_EQ(consumption[l].substr(14 * x + 12, 2), "  ");
            const auto it = consumptionPoint.find(c);
            ASSERT_NE(it, consumptionPoint.end()) << "line " << l << " point " << x << ": " << c;
            ASSERT_LE(m.consumA[it->second], m.xA[x]);
            // Savings are formed from the full-precision grid points and then rounded, as text, so
            // a difference of two rounded numbers might not match.
            ASSERT_EQ(bequest[l].substr(14 * x, 14), fixed(m.xA[x] - m.consumA[it->second], 12, 4) + "  ");
            double v;
            ASSERT_TRUE(values >> v);
            // More cash can always buy the same consumption and leave more over, so value must not
            // fall along the line. Starting from minus infinity lets the first point pass.
            ASSERT_GE(v, previous) << "line " << l << " point " << x;
            previous = v;
        }
        ASSERT_EQ(value[l].substr(value[l].size() - 2), "  ");
    }
}

void K20ProgramRun::checkPanelsAreColumnsOfTheSampleSize() {
    const int n = kRows * kPeople;
    for (const PanelFile& f : kPanelFiles) {
        const std::string path = dir_->file(std::string("io/") + f.file);
        // A file is a 136-byte header and 8 bytes per value: 5 rows * 40 people give 200 values
        // and 1736 bytes.
        EXPECT_EQ(fs::file_size(path), 136u + 8u * n) << f.file;
        const kestrune::Matrix p = kestrune::loadMatrix(path);
        EXPECT_EQ(p.rows, n) << f.file;
        EXPECT_EQ(p.cols, 1) << f.file;
    }
}

// Every simulated text file is its panel, transposed, in its format.
void K20ProgramRun::checkSimulatedTextFilesAreThePanels() {
    const kestrune::Matrix mssim2 = panel("mssim2.fmt");
    const auto& status0 = input("mstatsim.fmt");
    std::vector<double> marstat(kRows * kPeople);
    for (int t = 0; t < kRows; ++t)
        for (int i = 0; i < kPeople; ++i) {
            // People whose first status is 0 or 3 are not simulated, and the text file shows them
            // as 0 in the periods it prints, even where the input says 3.
            const double first = status0[i];
            marstat[t * kPeople + i] = (first == 0 || first == 3) ? (t < kLast ? 0 : status0[t * kPeople + i])
                                                                  : mssim2.data[t * kPeople + i];
        }
    // periods is the number of columns printed. The shock index, status and health files stop
    // after 4 periods, while the amounts run through all 5 rows.
    struct File {
        const char* text;
        std::vector<double> data;
        int periods, width, precision;
    } files[] = {
        {"zetaindsimMat.txt", panel("ztaindexsim.fmt").data, kLast, 10, 1},
        {"cohsimMat.txt", panel("cohsim.fmt").data, kRows, 20, 3},
        {"consumptionsimMat.txt", panel("conssim.fmt").data, kRows, 20, 3},
        {"healthcostsimMat.txt", panel("medexsim.fmt").data, kRows, 20, 5},
        {"marstatsimMat.txt", marstat, kLast, 20, 5},
        {"healthsimhMat.txt", input("healsimh.fmt"), kLast, 20, 5},
        {"healthsimwMat.txt", input("healsimw.fmt"), kLast, 20, 5},
        {"PIMat.txt", panel("netIncomesim.fmt").data, kRows, 20, 5},
    };
    for (const File& f : files) {
        std::string expected;
        for (int i = 0; i < kPeople; ++i) {
            // The panel runs over people first and the text line over periods: period 3 of person
            // 2 comes from element 3 * 40 + 2 = 122.
            for (int p = 0; p < f.periods; ++p) expected += fixed(f.data[p * kPeople + i], f.width, f.precision);
            expected += "\n";
        }
        EXPECT_EQ(out(f.text), expected) << f.text;
    }
    // These two files are one run of 10-character fields, with no line break even at the end.
    std::string pi, age;
    for (int i = 0; i < kPeople; ++i) {
        pi += fixed(input("pisim96.fmt")[i], 10, 5);
        age += fixed(input("agesim96.fmt")[i], 10, 5);
    }
    EXPECT_EQ(out("PI93.txt"), pi);
    EXPECT_EQ(out("age96.txt"), age);
}

// The budget of every simulated period, the markers of dead periods and of
// the individual not simulated, and the statuses as used.
void K20ProgramRun::checkSimulatedHistoriesFollowTheBudget() {
    const Model& m = *model_;
    std::map<std::string, std::vector<double>> p;
    for (const PanelFile& f : kPanelFiles) p[f.file] = panel(f.file).data;
    auto at = [&](const char* name, int t, int i) { return p.at(name)[t * kPeople + i]; };
    const auto& status = input("mstatsim.fmt");
    const auto& rorshk = input("rorshk.fmt");
    const auto& pisim = input("pisim96.fmt");
    const auto& agesim = input("agesim96.fmt");
    // These counts show afterwards that the sample really exercised the living and the dying
    // branch.
    int living = 0, deaths = 0, floors = 0;
    for (int i = 0; i < kPeople; ++i) {
        const double first = status[i];
        if (first == 3 || first == 0) {
            for (int t = 0; t < kLast; ++t) {
                EXPECT_EQ(at("cohsim.fmt", t, i), kMissingAmount);
                EXPECT_EQ(at("ztaindexsim.fmt", t, i), kMissingIndex);
            }
            for (int t = 0; t < kRows; ++t) EXPECT_EQ(at("mssim2.fmt", t, i), 0);
            continue;
        }
        // weight belongs to the lower of the two neighbouring ranks. Permanent income 0.3 lies
        // between 0.25 and 0.5, so index is 1 and weight 0.8: 0.8 * 0.25 + 0.2 * 0.5 = 0.3.
        const kestrune::GridWeight w = kestrune::interpWeight(m.incomeA.data(), pisim[i], kIncomePoints);
        // The model period of simulation period 0. The small addition before floor keeps an age
        // stored as 74.99999 at 75 and not 74.
        const int d = static_cast<int>(std::floor(agesim[i] + 0.0001)) - m.par.ageMin;
        EXPECT_EQ(at("cohsim.fmt", 0, i), input("cohsim96.fmt")[i]);
        bool dead = false;
        int g = first == 1 ? 0 : 1;
        for (int t = 1; t < kRows; ++t) {
            const double s = status[t * kPeople + i];
            // Death is final: once dead is set, a later living status in the input is ignored.
            if (dead || s == 0) {
                // The estate is what was left after the last living period's consumption. It is
                // recorded in the period of death alone, and later periods hold 0.
                EXPECT_EQ(at("beqsim.fmt", t, i),
                          dead ? 0 : at("cohsim.fmt", t - 1, i) - at("conssim.fmt", t - 1, i));
                for (const char* name : {"cohsim.fmt", "conssim.fmt", "asstsim.fmt", "netIncomesim.fmt",
                                         "medexsim.fmt", "Medicaidsim.fmt", "transfersim.fmt", "ztasim.fmt"})
                    EXPECT_EQ(at(name, t, i), kMissingAmount) << name;
                EXPECT_EQ(at("ztaindexsim.fmt", t, i), kMissingIndex);
                EXPECT_EQ(at("xiindexsim.fmt", t, i), kMissingIndex);
                EXPECT_EQ(at("mssim2.fmt", t, i), 0);
                // Adds 1 only in the first dead period, so a person counts as one death.
                deaths += !dead;
                dead = true;
                continue;
            }
            ++living;
            // Status 3 does not tell the sex, so g keeps the value of the last status 1 or 2.
            if (s == 1 || s == 2) g = s == 1 ? 0 : 1;
            const int tm = d + t;
            const double a = at("asstsim.fmt", t, i);
            EXPECT_EQ(a, at("cohsim.fmt", t - 1, i) - at("conssim.fmt", t - 1, i));
            const double r = rorshk[t] + m.par.mu_r;
            // Tax falls on the asset return and the interpolated income together, before they join
            // the assets as cash.
            const double y = kestrune::afterTaxIncome(
                m.tax, a * r + w.weight * m.incomeProfile(g, w.index, tm) +
                           (1 - w.weight) * m.incomeProfile(g, w.index + 1, tm));
            EXPECT_EQ(at("netIncomesim.fmt", t, i), y);
            const double cash = a + y;
            const double oop = at("medexsim.fmt", t, i), medicaid = at("Medicaidsim.fmt", t, i);
            const double X = at("cohsim.fmt", t, i);
            EXPECT_GE(oop, 0);
            EXPECT_GE(medicaid, 0);
            // A person pays no more than the cash at hand, and nothing when a loss has made cash
            // negative.
            EXPECT_LE(oop, std::max(cash, 0.0));
            EXPECT_GE(X, m.par.eMin);
            // The transfer is the remainder that lifts the person to the recorded cash on hand.
            // With cash 3000, own costs 1500, no Medicaid and a result of 2700 it is 1200. The
            // brackets follow the order of subtraction, which the exact comparison depends on.
            EXPECT_EQ(at("transfersim.fmt", t, i), X - ((cash - oop) - medicaid));
            if (medicaid > 0) ++floors;
            const int z = static_cast<int>(at("ztaindexsim.fmt", t, i));
            const int e = static_cast<int>(at("xiindexsim.fmt", t, i));
            // Stops here on a bad index, because z and e are used as subscripts next.
            ASSERT_TRUE(z >= 0 && z < 8 && e >= 0 && e < 8);
            EXPECT_EQ(at("ztasim.fmt", t, i), m.shocks.zetaNodes[z]);
            EXPECT_EQ(at("xisim.fmt", t, i), m.shocks.xiNodes[e]);
            EXPECT_EQ(at("mssim2.fmt", t, i), s);
        }
    }
    // At most 40 people * 4 periods = 160 person-periods can be living; more than 50 keeps the
    // budget checks from passing on an almost empty sample.
    EXPECT_GT(living, 50);
    EXPECT_GT(deaths, 0);
    // The individual alive again after a death in the input stays dead.
    EXPECT_EQ(at("mssim2.fmt", 2, 2), 0);
    EXPECT_EQ(at("cohsim.fmt", 3, 2), kMissingAmount);
    // Status 3 after period 0 is simulated and recorded as it is.
    EXPECT_EQ(at("mssim2.fmt", 2, 1), 3);
    EXPECT_GE(at("cohsim.fmt", 2, 1), m.par.eMin);
    (void)floors;
}

// One full run (the solve covers the whole state space whatever the sample
// size), checked from every side.
TEST_F(K20ProgramRun, EndToEnd) {
    {
        // The trace names the group in a failure message. A failed ASSERT leaves only its own
        // helper function, so the later groups still run and report.
        SCOPED_TRACE("ExitsNormallyWithItsMessages");
        checkExitsNormallyWithItsMessages();
    }
    {
        SCOPED_TRACE("GridAndProfileFilesHoldTheModelsNumbers");
        checkGridAndProfileFilesHoldTheModelsNumbers();
    }
    {
        SCOPED_TRACE("DecisionRuleFiles");
        checkDecisionRuleFiles();
    }
    {
        SCOPED_TRACE("PanelsAreColumnsOfTheSampleSize");
        checkPanelsAreColumnsOfTheSampleSize();
    }
    {
        SCOPED_TRACE("SimulatedTextFilesAreThePanels");
        checkSimulatedTextFilesAreThePanels();
    }
    {
        SCOPED_TRACE("SimulatedHistoriesFollowTheBudget");
        checkSimulatedHistoriesFollowTheBudget();
    }
}

// The run as a library call, twice in this process at other thread counts:
// from inputs built in memory (lean: no decision-rule text) and from the
// loaded directory (no files at all). Both give the program's bytes: text
// files, panels and standard output.
TEST_F(K20ProgramRun, LibraryRunsInOneProcessGiveTheProgramsBytes) {
    // The program's files are the reference below, so comparing makes no sense if that run failed.
    ASSERT_EQ(result_->status, 0) << result_->err;
    kestrune::testing::TempDir lean;
    fs::create_directories(lean.file("out"));
    fs::create_directories(lean.file("io"));
    Inputs inMemory;
    // Fills the inputs through the same table of files and members that is used for the file
    // names, so the two cannot get out of step here.
    for (const InputFile& f : kInputFiles) f.member(inMemory) = files_->at(f.file);
    std::string leanMessages, quietMessages;
    const int threadsBefore = omp_get_max_threads();

    RunSettings settings;
    settings.threads = 2;
    settings.outputDir = lean.file("out");
    settings.panelDir = lean.file("io");
    settings.ruleText = false;
    settings.messages = [&](std::string_view m) { leanMessages += m; };
    const Results a = run(inMemory, settings);
    // The run must give the process back its OpenMP thread count, since the caller may have
    // parallel work of its own.
    EXPECT_EQ(omp_get_max_threads(), threadsBefore);

    // No directories are set, so this run's panels can be checked only through its Results.
    RunSettings none;
    none.threads = 3;
    none.messages = [&](std::string_view m) { quietMessages += m; };
    const Results b = run(loadInputs(dir_->file("io")), none);

    // ruleText is off in the lean run, so the three decision-rule files exist only on the
    // program's side and are left out.
    kestrune::testing::expectSameFiles(dir_->file("out"), lean.file("out"),
                                       {"valueF.txt", "consumptionF.txt", "bequestSF.txt"});
    // The program's directory also holds the inputs, while the lean run got them from memory and
    // wrote only panels there.
    std::set<std::string> inputs;
    for (const InputFile& f : kInputFiles) inputs.insert(f.file);
    kestrune::testing::expectSameFiles(dir_->file("io"), lean.file("io"), inputs);
    ASSERT_EQ(a.panels.size(), 13u);
    for (const Results* r : {&a, &b}) {
        ASSERT_EQ(r->panels.size(), a.panels.size());
        for (const kestrune::NamedPanel& p : r->panels) {
            const kestrune::Matrix written = panel(p.file.c_str());
            EXPECT_EQ(p.matrix.rows, written.rows) << p.file;
            EXPECT_TRUE(std::memcmp(p.matrix.data.data(), written.data.data(), written.data.size() * 8) == 0 &&
                        p.matrix.data.size() == written.data.size())
                << p.file;
        }
    }
    // The elapsed time differs from run to run, so it is taken out before comparing.
    EXPECT_EQ(kestrune::testing::withoutElapsed(leanMessages), kestrune::testing::withoutElapsed(result_->out));
    EXPECT_EQ(kestrune::testing::withoutElapsed(quietMessages), kestrune::testing::withoutElapsed(leanMessages));
    EXPECT_EQ(a.model, nullptr);
}

// One way to spoil the inputs. name also becomes the test's suffix, so it has to be unique and
// made of letters, digits or underscores.
struct BadInput {
    const char* name;
    std::function<void(Files&)> change;
    const char* message;  // a part of the one line on standard error
};

// A column of the first n values.
void shorten(kestrune::Matrix& m, int n) {
    // Data and dimensions change together, so that the file is well formed and only too short for
    // the model.
    m.data.resize(n);
    m.rows = n;
    m.cols = 1;
}

// One run of the continuous solver on the same inputs: it says so on standard
// output and in parameter.txt's last line, writes accuracy.txt, and its rules
// (choices between consumption points, savings formed from them) are the
// ones the simulation interpolates.
TEST_F(K20ProgramRun, ContinuousSolver) {
    kestrune::testing::TempDir dir;
    fs::create_directories(dir.file("out"));
    // A directory of its own, because the run writes its panels beside the inputs and would
    // replace those of the shared run.
    writeFiles(*files_, dir.file("io"));
    const RunResult run = runProgram(dir.path(), "--iofiles '" + dir.file("io") + "' --output '" + dir.file("out") +
                                                     "' --threads 4 --solver continuous");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("solver: continuous\nSolving policy functions. Case of a single male \n ", 0), 0u)
        << run.out;
    auto text = [&](const char* name) { return readText(dir.file(std::string("out/") + name)); };

    const std::vector<std::string> exactParameters = lines(out("parameter.txt"));
    std::vector<std::string> parameters = lines(text("parameter.txt"));
    // The solver line is the only addition to parameter.txt; with it removed, the rest must equal
    // the exact solver's file.
    ASSERT_EQ(parameters.size(), exactParameters.size() + 1);
    EXPECT_EQ(parameters.back(), "solver: continuous");
    parameters.pop_back();
    EXPECT_EQ(parameters, exactParameters);

    const std::vector<std::string> accuracy = lines(text("accuracy.txt"));
    // Three heading lines, one line per model period and the final line for all of them: 3 + 33 +
    // 1 = 37.
    ASSERT_EQ(accuracy.size(), 3u + kPeriods + 1);
    std::istringstream all(accuracy.back());
    std::string label;
    long long points = 0;
    double mean = 0, max = 0;
    ASSERT_TRUE(all >> label >> points >> mean >> max);
    EXPECT_EQ(label, "all");
    // The rule table has 2 * 33 * 5 * 2 * 8 * 235 = 1240800 states, so more than a million means
    // that most of them are counted.
    EXPECT_GT(points, 1000000);
    EXPECT_LT(mean, -3);

    // The rules as written (to four decimals) give the simulated consumption.
    const std::unique_ptr<Model> model = testing::prepareModel(*files_);
    Model& m = *model;
    // One row per model period, labelled by its age: ageMin, ageMin + 1, ...
    for (int t : {0, kPeriods - 1}) {
        char age[16];
        std::snprintf(age, sizeof age, "%5d ", m.par.ageMin + t);
        EXPECT_EQ(accuracy[3 + t].substr(0, 6), age) << t;
    }
    const std::vector<std::string> consumption = lines(text("consumptionF.txt"));
    const std::vector<std::string> savings = lines(text("bequestSF.txt"));
    ASSERT_EQ(consumption.size(), 5940u);
    int offGrid = 0;
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kPeriods; ++t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h)
                    for (int z = 0; z < kZetaNodes; ++z) {
                        const std::size_t l = ((((g * kPeriods + (kPeriods - 1 - t)) * kIncomePoints + s) * 2 + h) * 9) + z;
                        std::istringstream cs(consumption[l]), bs(savings[l]);
                        for (int x = 0; x < kCashPoints; ++x) {
                            double c, b;
                            ASSERT_TRUE(cs >> c && bs >> b);
                            // Both numbers are rounded to four decimals, each off by up to
                            // 0.00005, so their sum can miss by 0.0001; the bound is twice that.
                            ASSERT_NEAR(b, m.xA[x] - c, 2e-4);
                            // Puts the written rule into the unsolved model, so that
                            // ruleConsumption below interpolates what the file says.
                            m.consumptionF(g, t, s, h, z, x) = c;
                            ASSERT_LE(c, m.xA[x] + 5e-5);
                            ASSERT_GE(c, m.consumA[0] - 5e-5);
                            if (std::fabs(c - m.consumA[std::min(x, kConsumptionPoints - 1)]) > 1e-3) ++offGrid;
                        }
                    }
    EXPECT_GT(offGrid, 100000);
    const kestrune::Matrix conssim = kestrune::loadMatrix(dir.file("io/conssim.fmt"));
    const auto& status = input("mstatsim.fmt");
    const auto& health = input("healsimh.fmt");
    const auto& healthW = input("healsimw.fmt");
    const kestrune::Matrix zeta = kestrune::loadMatrix(dir.file("io/ztaindexsim.fmt"));
    int compared = 0;
    for (int i = 0; i < kPeople; ++i) {
        if (status[i] != 1 && status[i] != 2) continue;
        const int g = status[i] == 1 ? 0 : 1;
        // Health comes from a separate input for each sex: healsimh for g = 0 and healsimw for g =
        // 1.
        const int h = static_cast<int>(std::floor((g == 0 ? health : healthW)[i] + 0.0001));
        const kestrune::GridWeight w = kestrune::interpWeight(m.incomeA.data(), input("pisim96.fmt")[i], kIncomePoints);
        const int tm = static_cast<int>(std::floor(input("agesim96.fmt")[i] + 0.0001)) - m.par.ageMin;
        // Only period 0 is compared, where element i of a panel is person i and the starting cash
        // is an input. That leaves the rule itself as the thing under test.
        const double c = ruleConsumption(m, g, tm, h, static_cast<int>(zeta.data[i]), input("cohsim96.fmt")[i],
                                         w.index, w.weight);
        EXPECT_NEAR(conssim.data[i], c, 1e-4) << "individual " << i;
        ++compared;
    }
    // Guards against a sample in which nearly everyone was skipped above.
    EXPECT_GT(compared, 30);
}

// The endogenous-grid solver's run says so where the continuous solver's
// does (standard output, parameter.txt's last line, accuracy.txt's title),
// and its rules give the continuous solver's simulation to within 0.1 percent.
TEST_F(K20ProgramRun, EgmSolver) {
    kestrune::testing::TempDir dir;
    fs::create_directories(dir.file("out"));
    writeFiles(*files_, dir.file("io"));
    const RunResult run = runProgram(dir.path(), "--iofiles '" + dir.file("io") + "' --output '" + dir.file("out") +
                                                     "' --threads 4 --solver egm --rule-text no");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("solver: egm\nSolving policy functions. Case of a single male \n ", 0), 0u) << run.out;
    const std::vector<std::string> parameters = lines(readText(dir.file("out/parameter.txt")));
    EXPECT_EQ(parameters.back(), "solver: egm");
    const std::vector<std::string> accuracy = lines(readText(dir.file("out/accuracy.txt")));
    ASSERT_EQ(accuracy.size(), 3u + kPeriods + 1);
    EXPECT_EQ(accuracy[0], "# kestrune20, egm solver: Euler-equation errors by model period");
    EXPECT_FALSE(fs::exists(dir.file("out/consumptionF.txt")));

    // The reference is solved in this process and kept in memory, while the solver under test runs
    // as a program.
    RunSettings settings;
    settings.threads = 4;
    settings.solver = kestrune::SolverKind::continuous;
    settings.messages = [](std::string_view) {};
    const Results continuous = kestrune20::run(testing::inputsOf(*files_), settings);
    const kestrune::Matrix& want = continuous.panel("conssim.fmt");
    const kestrune::Matrix got = kestrune::loadMatrix(dir.file("io/conssim.fmt"));
    ASSERT_EQ(got.data.size(), want.data.size());
    for (std::size_t k = 0; k < want.data.size(); ++k) {
        // The comparison is a ratio, so entries of 0 or below are left out.
        if (want.data[k] > 0) {
            EXPECT_NEAR(got.data[k] / want.data[k], 1, 1e-3) << k;
        }
    }
}

class K20BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(K20BadInputs, StopBeforeTheSolverNamingTheFile) {
    kestrune::testing::TempDir dir;
    Files f = testInputs();
    GetParam().change(f);
    writeFiles(f, dir.file("io"));
    // This case is about a file that is not there, so it is removed after the full set has been
    // written.
    if (std::string(GetParam().name) == "missingReturns") fs::remove(dir.file("io/rorshk.fmt"));
    fs::create_directories(dir.file("out"));
    const RunResult r = runProgram(dir.path(), "--iofiles '" + dir.file("io") + "' --output '" + dir.file("out") +
                                                   "' --threads 2");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // A single newline means a single message: the run reports one problem and no more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kestrune20: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // The grid file is among the outputs of a normal run, so its absence shows that the stop came
    // before the grids were written.
    EXPECT_FALSE(fs::exists(dir.file("out/xA.txt")));
}

// The messages contain numbers taken from kPeople and kLast, such as 39 of 40 people or 4 of 5
// returns, and must change along with those constants.
INSTANTIATE_TEST_SUITE_P(
    Cases, K20BadInputs,
    ::testing::Values(
        BadInput{"missingReturns", [](Files&) {}, "rorshk.fmt: file not found"},
        BadInput{"shortReturns", [](Files& f) { shorten(f.at("rorshk.fmt"), kLast); },
                 "rorshk.fmt: holds 4 values, the model reads 5"},
        BadInput{"shortCash",
                 [](Files& f) { shorten(f.at("cohsim96.fmt"), kPeople - 1); },
                 "cohsim96.fmt: holds 39 values, the model reads 40"},
        BadInput{"shortSwitches", [](Files& f) { shorten(f.at("swchvec.fmt"), 9); },
                 "swchvec.fmt: holds 9 values, the model reads 10"},
        BadInput{"negativeSample", [](Files& f) { f.at("simvec.fmt").data[0] = -1; },
                 "simvec.fmt: element 0 (numSim) is -1; it must be 0 or more"},
        BadInput{"negativePeriods", [](Files& f) { f.at("simvec.fmt").data[1] = -2; },
                 "simvec.fmt: element 1 (numSimPeriods) is -2; it must be 0 or more"},
        BadInput{"negativePeriodCount", [](Files& f) { f.at("agevec.fmt").data[2] = -3; },
                 "agevec.fmt: element 2 gives -3 model periods"},
        BadInput{"statusFour", [](Files& f) { f.at("mstatsim.fmt").data[5] = 4; },
                 "mstatsim.fmt: individual 5 (column, from 0) has status 4 in period 0"},
        BadInput{"aliveTooOld",
                 [](Files& f) {
                     // Someone aged 101 at the start is 103 in period 2, the first period the
                     // message reports as out of range. The status is set to 1 throughout so that
                     // an earlier death cannot hide the case.
                     f.at("agesim96.fmt").data[7] = 101;
                     for (int t = 0; t < kRows; ++t) f.at("mstatsim.fmt").data[t * kPeople + 7] = 1;
                 },
                 "individual 7 (column, from 0) is alive in period 2"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
}  // namespace kestrune20
