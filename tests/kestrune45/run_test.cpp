// kestrune45 run from end to end on a small demo sample (one full run shared
// by every check), and runs on bad inputs, which end before anything is solved.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <cstring>
#include <set>
#include <sstream>
#include <regex>
#include <thread>

#include "numerics/interp.h"
#include "kestrune45/grids.h"
#include "kestrune45/run.h"
#include "kestrune45/simulation.h"
#include "tests/common/same_files.h"
#include "kestrune45/solver.h"
#include "kestrune45/preferences.h"
#include "support.h"

using namespace kestrune45;
using k45test::TempDir;

namespace {

// Each panel holds kPeriods + 1 rows of kSample values. The literals below follow these sizes: the
// nine-entry histories, iSimmax=200 in the expected messages and the text offsets.
constexpr int kSample = 200, kPeriods = 8;
constexpr double kFloor = 10000;  // a plain spending floor that binds for the poorest

// hardware_concurrency() may return 0 when the count is unknown, and the lower bound turns that
// into one thread. The upper bound keeps a large machine at eight.
int threadsForTests() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// Panels are stored period by period, so individual 3 in period 2 is element 2 * 200 + 3 = 403.
double& entry(kestrune::Matrix& m, int t, int i) { return m.data[static_cast<std::size_t>(t) * kSample + i]; }

// Individuals with known histories: 0 not modelled (status 3), 1 absent
// (status 0), 2 a woman with a status-3 period, a death and a revival in the
// input, 3 a man with nothing but the floor.
void editSample(const std::string& io) {
    // This value comes back as eMin in the run's log, which LogsAndSmallFiles checks. It must stay
    // equal to kFloor, since the floor checks compare against that constant.
    k45test::editMatrix(io, "asstvec.fmt", [](kestrune::Matrix& m) { m.data[0] = kFloor; });
    k45test::editMatrix(io, "swchvec.fmt", [](kestrune::Matrix& m) { m.data[10] = 0; });
    const double history2[] = {2, 2, 3, 2, 0, 2, 2, 2, 2};
    // Four columns are overwritten in all nine rows, so the outcome for these individuals does not
    // depend on the demo's own statuses.
    k45test::editMatrix(io, "mstatsim.fmt", [&](kestrune::Matrix& m) {
        for (int t = 0; t <= kPeriods; ++t) {
            entry(m, t, 0) = 3;
            entry(m, t, 1) = 0;
            // Death comes in period 4 and the input is alive again from period 5. SimulatedPanels
            // expects 0 from period 4 to the end.
            entry(m, t, 2) = history2[t];
            entry(m, t, 3) = 1;
        }
    });
    // With a first model age of 70, age 80 is age index 10 in period 0 and 12 in period 2, the
    // index used when individual 2's price is checked.
    k45test::editMatrix(io, "agesim96.fmt", [](kestrune::Matrix& m) { m.data[2] = m.data[3] = 80; });
    // No starting assets, together with the lowest income rank set next, keep individual 3's cash
    // below the floor in every period.
    k45test::editMatrix(io, "asim96.fmt", [](kestrune::Matrix& m) { m.data[3] = 0; });
    k45test::editMatrix(io, "pisim96.fmt", [](kestrune::Matrix& m) { m.data[3] = 0; });
}

// Reads one number per line straight from memory, since the decision-rule files are large. Badly
// formed lines are added to *badLines, which the caller must set to zero first.
std::vector<double> parseRuleFile(const std::string& path, std::size_t* badLines) {
    const std::string text = kestrune::testing::readText(path);
    std::vector<double> values;
    values.reserve(RuleTable::size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // A last line without its newline counts as bad and its number is dropped, so a truncated
        // file also shows up as a wrong number of values.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) {
            ++*badLines;
            break;
        }
        // "%22.20f \n": at least 22 characters, 20 decimals, a blank.
        const std::size_t len = nl - p;
        const char* dot = static_cast<const char*>(std::memchr(p, '.', len));
        // The shortest good line is a one-digit number such as 0.00000000000000000000 and its
        // blank: 22 + 1 = 23 characters. The length test comes first, so an empty line never
        // reaches nl[-1], and the missing-dot test guards the pointer subtraction.
        if (len < 23 || nl[-1] != ' ' || !dot || nl - 1 - (dot + 1) != 20) ++*badLines;
        // The number is stored even if its line was counted as bad, so later values keep the
        // position that RuleTable::offset gives them.
        values.push_back(std::strtod(p, nullptr));
        p = nl + 1;
    }
    return values;
}

// Holds the state of the suite: the input directory, the output directory, the captured run and a
// model built in this process from the same inputs. The model lets the tests compare the program's
// files with the tables behind them. Tests must only read this state, because each of them sees
// what another one changed.
class RunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        io_ = new TempDir;
        out_ = new TempDir;
        k45test::makeDemoInputs(io_->path(), kSample, kPeriods);
        // The edits must come after the demo inputs are written and before the run, which reads
        // them from disk.
        editSample(io_->path());
        run_ = new k45test::ProgramRun(k45test::runProgram(io_->path(), out_->path(), threadsForTests()));
        model_ = new Model;
        // The model gets a directory of its own here, so that building it does not touch the run's
        // output in out_.
        TempDir scratch;
        k45test::buildModel(*model_, io_->path(), scratch.path());
    }
    // Pointers still null after a set-up that stopped early do no harm, as delete ignores them.
    static void TearDownTestSuite() {
        delete io_;
        delete out_;
        delete run_;
        delete model_;
    }
    static std::string output(const char* name) { return kestrune::testing::readText(out_->file(name)); }
    // The simulated panels are read from the input directory, because the program writes them next
    // to its inputs.
    static kestrune::Matrix panel(const char* name) { return kestrune::loadMatrix(io_->file(name)); }

    // Pointers, so that the directories and the model are created in SetUpTestSuite rather than
    // during static initialization before main.
    static TempDir* io_;
    static TempDir* out_;
    static k45test::ProgramRun* run_;
    static Model* model_;
};
TempDir* RunTest::io_ = nullptr;
TempDir* RunTest::out_ = nullptr;
k45test::ProgramRun* RunTest::run_ = nullptr;
Model* RunTest::model_ = nullptr;

}  // namespace

TEST_F(RunTest, EndsWithStatusZeroAndTheMessages) {
    ASSERT_EQ(run_->status, 0) << run_->err;
    // Individual 0 enters with status 3, yet 0 is expected here: the simulation clears the status
    // of a person it does not simulate.
    const std::string diag = "marstatsimptr.data[0] is 0.000000\nmarstatsimMat[0][0] is 0.000000\n";
    // The two diagnostic lines appear twice, after the reduction and after the printing. They are
    // plain text, so regex_replace puts a backslash before each bracket and dot, turning data[0]
    // into data\[0\]. Elapsed minutes and seconds are matched by their width of five characters.
    const std::regex expected(
        "Solving policy functions\\. Case of a male \\(rank==1\\)\\.\n"
        "Solving policy functions\\. Case of a female \\(rank==1\\)\\.\n"
        "Finished with decision rules for singles \\(rank==1\\)\\.\n"
        "simulation starts for rank=1\n"
        "Rank=1, iSimmin=0 iSimmax=200 \n"
        "Simulation ends for rank=1\n"
        "Postreduce\\.\n" +
        std::regex_replace(diag, std::regex("[\\[\\]\\.]"), "\\$&") +
        "This program ends in [ 0-9]{5} minutes [ 0-9]{5} seconds \n Postprinting\\.\n" +
        std::regex_replace(diag, std::regex("[\\[\\]\\.]"), "\\$&"));
    // regex_match has to cover the whole output, so an additional or reordered message fails as
    // well.
    EXPECT_TRUE(std::regex_match(run_->out, expected)) << run_->out;
    EXPECT_EQ(run_->err, "");
}

// The run as a library call in this process, at another thread count, from
// inputs built in memory and lean (no decision-rule text): every other file,
// the panels it returns and its messages are the program's bytes.
TEST_F(RunTest, LeanLibraryRunGivesTheProgramsBytes) {
    ASSERT_EQ(run_->status, 0) << run_->err;
    const Inputs loaded = loadInputs(io_->path());
    Inputs inMemory;
    // The member accessor takes a non-const Inputs, hence the cast. The loaded object is only read
    // from.
    for (const InputFile& f : kInputFiles) f.member(inMemory) = f.member(const_cast<Inputs&>(loaded));
    TempDir out, panels;
    std::string messages;
    RunSettings settings;
    // Picks a count that differs from the program's run: 2 if that used 3 threads, otherwise 3.
    // Equal bytes then show that the results do not depend on how the work is divided.
    settings.threads = threadsForTests() == 3 ? 2 : 3;
    settings.outputDir = out.path();
    settings.panelDir = panels.path();
    settings.ruleText = false;
    // The callback holds a reference to messages, so that string has to outlive the call to run().
    settings.messages = [&](std::string_view m) { messages += m; };
    const int threadsBefore = omp_get_max_threads();
    const Results r = run(inMemory, settings);
    // A library call must leave the caller's OpenMP thread setting as it found it.
    EXPECT_EQ(omp_get_max_threads(), threadsBefore);

    // The five decision-rule texts exist only in the program's directory because ruleText is off.
    // timeStamp.txt is listed apart because it contains the elapsed time.
    kestrune::testing::expectSameFiles(
        out_->path(), out.path(),
        {"valueF.txt", "consumptionF.txt", "medicalF.txt", "outofpocketmedF.txt", "savingsF.txt"}, {"timeStamp.txt"});
    // io_ holds the inputs as well as the panels, while the panel directory received no inputs, so
    // the input names are set aside in the comparison.
    std::set<std::string> inputs;
    for (const InputFile& f : kInputFiles) inputs.insert(f.file);
    kestrune::testing::expectSameFiles(io_->path(), panels.path(), inputs);
    ASSERT_EQ(r.panels.size(), 16u);
    for (const kestrune::NamedPanel& p : r.panels) {
        const kestrune::Matrix written = panel(p.file.c_str());
        // Sizes must agree before memcmp, which would otherwise read past the end of the shorter
        // matrix.
        ASSERT_EQ(p.matrix.data.size(), written.data.size()) << p.file;
        // Comparing bytes is stricter than comparing numbers: it tells 0.0 from -0.0 and also
        // works for NaN.
        EXPECT_EQ(std::memcmp(p.matrix.data.data(), written.data.data(), written.data.size() * 8), 0) << p.file;
    }
    EXPECT_EQ(kestrune::testing::withoutElapsed(messages), kestrune::testing::withoutElapsed(run_->out));
}

TEST_F(RunTest, LogsAndSmallFiles) {
    const auto log = k45test::lines(output("c_logoutput.txt"));
    ASSERT_EQ(log.size(), 34u);
    EXPECT_EQ(log[4], "eMin: 10000.000000");
    EXPECT_EQ(log[24], "switchCMin: 1");
    EXPECT_EQ(log[25], "AMIN: 0");
    EXPECT_EQ(log[33], "XIDIM: 8");
    EXPECT_EQ(output("erroroutput.txt"), "");
    const std::string stamp = output("timeStamp.txt");
    EXPECT_TRUE(std::regex_match(stamp, std::regex("ID: [0-9]+\\.000000\nThis program ends in [ 0-9]{5} minutes "
                                                   "[ 0-9]{5} seconds \n ")))
        << stamp;
    // This is the count for the default solver. A solver named on the command line adds a
    // fifteenth line, as ContinuousRun checks.
    EXPECT_EQ(k45test::lines(output("parameter.txt")).size(), 14u);

    // The line counts are products of the grid sizes. qM.txt has 33 ages * 2 health states * 2
    // sexes = 132 lines, and muM.txt multiplies that by 5 income points, 8 zeta nodes and 8 xi
    // nodes, giving 42240. Changing a grid means changing these numbers.
    const struct {
        const char* name;
        std::size_t lines;
        const char* format;
    } files[] = {
        {"aA.txt", 200, "[ 0-9.]{10,}"},
        {"incomeA.txt", 5, "[ 0-9.]{10}"},
        {"hsA.txt", 2, "[ 0-9.]{10}"},
        {"xiA.txt", 8, " *-?[0-9]+\\.[0-9]{5}"},
        {"xiProbA.txt", 8, " *[0-9]+\\.[0-9]{5}"},
        {"zetaA.txt", 8, " *-?[0-9]+\\.[0-9]{5}"},
        {"zetaProbM.txt", 8, "( *[0-9]+\\.[0-9]{5} ){8}"},
        {"imcprof1.txt", 330, " *[0-9]+\\.[0-9]{8}"},
        {"survivalPro1.txt", 660, " *[0-9]+\\.[0-9]{8}"},
        {"profheal1.txt", 1320, " *[0-9]+\\.[0-9]{8}"},
        {"qM.txt", 132, " *[0-9]+\\.[0-9]{8}"},
        {"muM.txt", 42240, " *[0-9]+\\.[0-9]{4} "},
    };
    for (const auto& f : files) {
        const std::string text = output(f.name);
        // back() needs a non-empty string, so an empty file has to stop the test here.
        ASSERT_FALSE(text.empty()) << f.name;
        EXPECT_EQ(text.back(), '\n') << f.name;
        const auto rows = k45test::lines(text);
        EXPECT_EQ(rows.size(), f.lines) << f.name;
        const std::regex format(f.format);
        for (const std::string& r : rows) {
            // An assertion stops at the first wrong row, where an expectation could report
            // thousands for muM.txt.
            ASSERT_TRUE(std::regex_match(r, format)) << f.name << ": '" << r << "'";
        }
    }
    // qM.txt runs over the ages fastest, for health 0 then 1, sex 0 then 1.
    const auto q = k45test::lines(output("qM.txt"));
    // The file keeps eight decimals, so the model's value is rounded to eight before an exact
    // comparison.
    EXPECT_EQ(std::stod(q[1]), std::round(model_->qM(0, 1, 0) * 1e8) / 1e8);
    // Index 33 is the first age of health 1, as each block has 33 ages. Index 66 = 2 * 33 below
    // starts sex 1.
    EXPECT_EQ(std::stod(q[33]), std::round(model_->qM(0, 0, 1) * 1e8) / 1e8);
    EXPECT_EQ(std::stod(q[66]), std::round(model_->qM(1, 0, 0) * 1e8) / 1e8);
}

TEST_F(RunTest, DecisionRulesHoldTheModelsInvariants) {
    // The order here fixes which reference below is bound to which file.
    const char* names[5] = {"valueF.txt", "consumptionF.txt", "medicalF.txt", "outofpocketmedF.txt", "savingsF.txt"};
    std::vector<double> rules[5];
    for (int f = 0; f < 5; ++f) {
        std::size_t bad = 0;
        rules[f] = parseRuleFile(out_->file(names[f]), &bad);
        // The size must be right before any state is looked up, since the offsets below run over
        // the whole table.
        ASSERT_EQ(rules[f].size(), RuleTable::size()) << names[f];
        EXPECT_EQ(bad, 0u) << names[f];
    }
    const auto &value = rules[0], &cons = rules[1], &med = rules[2], &oop = rules[3], &sav = rules[4];
    const Model& m = *model_;
    // Counts how many states take each branch, so that the test cannot pass with a branch it means
    // to cover left empty.
    std::size_t floorStates = 0, searched = 0, rejected = 0;
    for (int g = 0; g < kSexes; ++g)
        for (int t = 0; t < kAges; ++t)
            for (int s = 0; s < kIncomePoints; ++s)
                for (int h = 0; h < kHealthStates; ++h) {
                    const double q = m.qM(g, t, h);
                    for (int iz = 0; iz < kZetaNodes; ++iz)
                        for (int ix = 0; ix < kXiNodes; ++ix)
                            for (int ia = 0; ia < kAssetPoints; ++ia) {
                                // In the table the asset index comes before the xi index, although
                                // the loops here run xi outside assets.
                                const std::size_t at = RuleTable::offset({g, t, s, h, iz, ia, ix});
                                const double cash = cashOnHand(m, g, t, s, ia);
                                if (ia > 0) {
                                    // More assets can never make a person worse off, so the value
                                    // may not fall from one asset point to the next. Point 0 has
                                    // no lower neighbour.
                                    ASSERT_GE(value[at], value[RuleTable::offset({g, t, s, h, iz, ia - 1, ix})])
                                        << "value falls in assets at " << g << t << s << h << iz << ia << ix;
                                }
                                // Below the floor, resources are raised to kFloor and nothing is
                                // saved, so consumption plus total medical spending makes up the
                                // floor. The tolerance is 10000 * 1.1e-8 = 0.00011. The person's
                                // own share may be less than the full medical bill, because the
                                // program can pay part of it.
                                if (cash < kFloor) {
                                    ++floorStates;
                                    ASSERT_EQ(sav[at], 0.0);
                                    ASSERT_NEAR(cons[at] + q * med[at], kFloor, kFloor * 1.1e-8);
                                    ASSERT_LE(oop[at], q * med[at]);
                                    continue;
                                }
                                // A value of -1e10 marks a state in which no savings choice was
                                // accepted, with consumption -1 beside it. Both markers are whole
                                // numbers that survive the text exactly. The last check of this
                                // test demands that the demo has no such state.
                                if (value[at] == -1e10) {
                                    ++rejected;
                                    ASSERT_EQ(sav[at], 0.0);
                                    ASSERT_EQ(cons[at], -1.0);
                                    continue;
                                }
                                ++searched;
                                // Savings must equal a grid point exactly. This works because 20
                                // decimals bring the double back unchanged, and because
                                // binary_search finds aA in ascending order.
                                ASSERT_TRUE(std::binary_search(m.aA, m.aA + kAssetPoints, sav[at])) << sav[at];
                                // X is what is left to spend after saving. Above the floor the
                                // person pays for everything, so consumption and out-of-pocket
                                // spending add up to X, and out-of-pocket spending is the price
                                // times medical use.
                                const double X = cash - sav[at];
                                ASSERT_GT(X, kFloor);
                                ASSERT_NEAR(cons[at] + oop[at], X, X * 1.1e-8);
                                ASSERT_NEAR(med[at] * q, oop[at], oop[at] * 1e-12);
                            }
                }
    EXPECT_GT(floorStates, 0u);
    EXPECT_GT(searched, floorStates);
    EXPECT_EQ(rejected, 0u);
}

TEST_F(RunTest, SimulatedPanels) {
    const int rows = (kPeriods + 1) * kSample;
    for (const PanelFile& f : kPanelFiles) {
        const auto bytes = kestrune::testing::readBytes(io_->file(f.file));
        // A panel of 9 * 200 = 1800 values takes 136 + 8 * 1800 = 14536 bytes.
        ASSERT_EQ(bytes.size(), 136u + 8u * rows) << f.file;
        int32_t dims, first;
        // The integers are copied out with memcpy because a byte buffer does not promise the
        // alignment an int32_t pointer needs.
        std::memcpy(&dims, &bytes[60], 4);
        std::memcpy(&first, &bytes[128], 4);
        EXPECT_EQ(dims, 1) << f.file;
        EXPECT_EQ(first, rows) << f.file;
    }
    // Keeps its own copy of the panel and reads it by period and individual.
    struct Values {
        kestrune::Matrix m;
        double operator()(int t, int i) const { return m.data[static_cast<std::size_t>(t) * kSample + i]; }
    };
    auto P = [&](const char* name) { return Values{panel(name)}; };
    auto asst = P("asstsim.fmt"), coh = P("cohsim.fmt"), inc = P("netIncomesim.fmt"), zi = P("ztaindxsim.fmt"),
         xii = P("xiindxsim.fmt"), zeta = P("ztasim.fmt"), xi = P("xisim.fmt"), tot = P("totmedexsim.fmt"),
         oop = P("oopmedexsim.fmt"), mcaid = P("Medicaidsim.fmt"), cons = P("conssim.fmt"), beq = P("beqsim.fmt"),
         ms = P("mssim2.fmt"), q = P("_qsim.fmt"), mu = P("_musim.fmt"), tr = P("transfersim.fmt");

    // Not simulated: markers in rows 0 .. T-1, the last row and mssim2 untouched.
    for (int i : {0, 1}) {
        for (int t = 0; t < kPeriods; ++t) {
            // The markers differ by panel: -1 for the two node indices and for mu and q, -100000
            // for amounts and shocks.
            for (auto* idx : {&zi, &xii, &mu, &q}) EXPECT_EQ((*idx)(t, i), -1.0);
            for (auto* amt : {&tot, &oop, &mcaid, &tr, &zeta, &xi, &cons, &beq, &coh, &asst, &inc})
                EXPECT_EQ((*amt)(t, i), -100000.0);
        }
        for (auto* any : {&asst, &zi, &cons, &ms}) EXPECT_EQ((*any)(kPeriods, i), 0.0);
        for (int t = 0; t <= kPeriods; ++t) EXPECT_EQ(ms(t, i), 0.0);
    }
    // Individual 2: status 3 in period 2 is simulated as the woman of period 1;
    // she dies in period 4 and stays dead.
    const double used2[] = {2, 2, 3, 2, 0, 0, 0, 0, 0};
    for (int t = 0; t <= kPeriods; ++t) EXPECT_EQ(ms(t, 2), used2[t]) << t;
    // Positive consumption shows that the status-3 period was really simulated and not filled with
    // markers.
    EXPECT_GT(cons(2, 2), 0.0);
    // Her health in period 2 comes from the demo inputs and is not fixed here, so the price may be
    // that of either health state. Sex 1 and age index 12 = 80 - 70 + 2 are what the check pins
    // down.
    EXPECT_EQ(q(2, 2), model_->qM(1, 12, static_cast<int>(q(2, 2) == model_->qM(1, 12, 1))));
    // In the period of death, the assets carried into it become the bequest.
    EXPECT_EQ(beq(4, 2), asst(4, 2));
    EXPECT_EQ(zeta(4, 2), 0.0);
    for (int t = 5; t < kPeriods; ++t) EXPECT_EQ(beq(t, 2), -100000.0);
    // Assets and the zeta index go one row further than the bequests, because these two panels
    // also have a value for the period after the last simulated one.
    for (int t = 5; t <= kPeriods; ++t) {
        EXPECT_EQ(asst(t, 2), -100000.0);
        EXPECT_EQ(zi(t, 2), -1.0);
    }
    // Individual 3 lives on the floor.
    for (int t = 0; t < kPeriods; ++t) {
        EXPECT_EQ(coh(t, 3), kFloor);
        // The transfer fills the gap between own resources and the floor. The comparison is exact,
        // so the sum must be formed in the same order as in the simulation.
        EXPECT_EQ(tr(t, 3), kFloor - (asst(t, 3) + inc(t, 3)));
        EXPECT_EQ(asst(t + 1, 3), 0.0);
    }
    // Every living period: the floor program pays only in floor periods, and
    // the two shares add up to the medical spending.
    int floorPeriods = 0, living = 0;
    for (int i = 0; i < kSample; ++i)
        for (int t = 0; t < kPeriods; ++t) {
            // Status 0 covers both the dead and those who were not simulated, whose rows hold
            // markers.
            if (ms(t, i) == 0) continue;
            ++living;
            const double spend = q(t, i) * tot(t, i);
            EXPECT_GE(xii(t, i), 0.0);
            // The index panels and the value panels must describe the same draw, so each shock has
            // to be the node its index points to.
            EXPECT_EQ(xi(t, i), model_->xiNodes[static_cast<int>(xii(t, i))]);
            EXPECT_EQ(zeta(t, i), model_->zetaNodes[static_cast<int>(zi(t, i))]);
            if (tr(t, i) > 0) {
                ++floorPeriods;
                EXPECT_EQ(coh(t, i), kFloor);
                EXPECT_EQ(asst(t + 1, i), 0.0);
                EXPECT_NEAR(mcaid(t, i) + oop(t, i), spend, spend * 1e-12);
            } else {
                EXPECT_EQ(tr(t, i), 0.0);
                EXPECT_EQ(mcaid(t, i), 0.0);
                EXPECT_NEAR(oop(t, i), spend, spend * 1e-12);
                // The budget closes across periods: cash on hand is split into consumption, own
                // medical spending and the assets of the next row.
                EXPECT_NEAR(cons(t, i) + oop(t, i) + asst(t + 1, i), coh(t, i), coh(t, i) * 1.1e-8);
            }
        }
    EXPECT_GT(floorPeriods, 0);
    // More living periods than individuals means that at least some people were simulated beyond
    // one period.
    EXPECT_GT(living, kSample);
}

// In these texts a line is an individual and a column a period, the reverse of the panels, which
// run through all individuals of one period first.
TEST_F(RunTest, SimulationTextIsTransposed) {
    const struct {
        const char* name;
        int values;
    } files[] = {{"assetsimMat.txt", kPeriods + 1}, {"zetaindsimMat.txt", kPeriods + 1},
                 {"consumptionsimMat.txt", kPeriods}, {"totalmedexsimMat.txt", kPeriods},
                 {"oopmedexsimMat.txt", kPeriods},     {"marstatsimMat.txt", kPeriods},
                 {"healthsimhMat.txt", kPeriods},      {"healthsimwMat.txt", kPeriods},
                 {"PIMat.txt", kPeriods}};
    const std::regex value(" *-?[0-9]+\\.[0-9]{4} ");
    for (const auto& f : files) {
        const auto rows = k45test::lines(output(f.name));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSample)) << f.name;
        for (const std::string& r : rows) {
            // Each value takes 16 characters and a blank, so a line's length must be a multiple of
            // 17 and the quotient gives the number of periods.
            ASSERT_EQ(r.size() % 17, 0u) << f.name;
            ASSERT_EQ(static_cast<int>(r.size() / 17), f.values) << f.name;
            for (int k = 0; k < f.values; ++k) ASSERT_TRUE(std::regex_match(r.substr(17 * k, 17), value)) << r;
        }
    }
    EXPECT_EQ(k45test::lines(output("marstatsimMat.txt"))[2].substr(0, 17 * 5),
              "          2.0000           2.0000           3.0000           2.0000           0.0000 ");
    for (const char* name : {"PI96.txt", "age96.txt"}) {
        const std::string text = output(name);
        // These files are one unbroken line of 200 * 17 = 3400 characters.
        EXPECT_EQ(text.size(), 17u * kSample) << name;
        EXPECT_EQ(text.find('\n'), std::string::npos) << name;
    }
    // Offset 34 = 2 * 17 is individual 2, whose age editSample set to 80.
    EXPECT_EQ(output("age96.txt").substr(34, 17), "         80.0000 ");
}

// ---- Bad inputs: each ends the run before anything is solved.

namespace {

// One way to spoil the demo inputs and how the run must end. Status 2 goes with a single line on
// standard error, status 1 with a message on standard output.
struct BadInput {
    const char* what;
    // Receives the input directory after the demo files are written and before the program starts.
    std::function<void(const std::string&)> edit;
    int status;
    const char* inStdout;  // expected standard output (exit 1) or empty
    // Fragments that must each occur in standard error, in any order.
    std::vector<std::string> inStderr;
};

}  // namespace

// --solver continuous and --solver egm: the same files, the solver named in
// the log and as parameter.txt's last line, savings between grid points, and
// accuracy.txt.
TEST(ContinuousRun, NamesTheSolverAndReportsItsAccuracy) {
    for (const std::string solver : {"continuous", "egm"}) {
        SCOPED_TRACE(solver);
        TempDir io, out;
        k45test::makeDemoInputs(io.path(), 50, 3);
        const k45test::ProgramRun r = k45test::runProgram(io.path(), out.path(), threadsForTests(), "--solver " + solver);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Finished with decision rules for singles (rank==1).\n"), std::string::npos);
        const std::string log = kestrune::testing::readText(out.file("c_logoutput.txt"));
        EXPECT_NE(log.find("XIDIM: 8\nsolver: " + solver + "\n"), std::string::npos) << log;
        const std::vector<std::string> echo = k45test::lines(kestrune::testing::readText(out.file("parameter.txt")));
        ASSERT_EQ(echo.size(), 15u);
        EXPECT_EQ(echo.back(), "solver: " + solver);

        const std::vector<std::string> accuracy = k45test::lines(kestrune::testing::readText(out.file("accuracy.txt")));
        // Three heading lines, one row for each of the 33 ages and the closing row for all ages.
        ASSERT_EQ(accuracy.size(), 3u + kAges + 1u);
        EXPECT_EQ(accuracy[0], "# kestrune45, " + solver + " solver: Euler-equation errors");
        // One row per age index, labelled by its age (agevec.fmt's first, ageMin, and on).
        const int ageMin = static_cast<int>(std::floor(kestrune::loadMatrix(io.file("agevec.fmt")).data[0] + 0.0001));
        EXPECT_EQ(accuracy[3].substr(0, 6), (std::ostringstream() << std::setw(5) << ageMin << ' ').str());
        EXPECT_EQ(accuracy[3 + kLastAge].substr(0, 6), (std::ostringstream() << std::setw(5) << ageMin + kLastAge << ' ').str());
        long long points = 0;
        double mean = 0, max = 0;
        // All three fields must be read before the limits below mean anything.
        ASSERT_EQ(std::sscanf(accuracy.back().c_str(), "  all %lld %lf %lf", &points, &mean, &max), 3) << accuracy.back();
        EXPECT_GT(points, 1000000);
        EXPECT_LT(mean, -4);

        // Savings off the grid: the first state above the floor that saves.
        double aA[kAssetPoints];
        // The off-grid count is meaningful only if this is the grid the run used, so the argument
        // must match the demo inputs.
        fillAssetGrid(2.0, aA);
        std::ifstream savings(out.file("savingsF.txt"));
        std::string line;
        int offGrid = 0;
        // A sample of 20000 lines is enough to tell the solvers apart and avoids reading the whole
        // file.
        for (int n = 0; n < 20000 && std::getline(savings, line); ++n) {
            const double a = std::strtod(line.c_str(), nullptr);
            const int j = kestrune::locate(aA, a, kAssetPoints);
            // Savings count as off the grid if they are positive and more than 1e-6 from both ends
            // of the interval they lie in.
            offGrid += a > 0 && std::fabs(a - aA[j]) > 1e-6 && std::fabs(a - aA[j + 1]) > 1e-6;
        }
        EXPECT_GT(offGrid, 1000);
    }
}

TEST(BadInput, EndsEarlyWithItsMessageAndStatus) {
    const BadInput cases[] = {
        {"missing model input", [](const std::string& io) { std::remove((io + "/qcoefs.fmt").c_str()); }, 2, "",
         {"qcoefs.fmt", "file not found"}},
        {"missing simulation panel", [](const std::string& io) { std::remove((io + "/epscdfsim.fmt").c_str()); }, 2,
         "", {"epscdfsim.fmt"}},
        {"short parameter vector",
         [](const std::string& io) { k45test::editMatrix(io, "prefvec.fmt", [](kestrune::Matrix& m) { m.rows = 3; m.data.resize(3); }); },
         2, "", {"prefvec.fmt", "holds 3 values, 6 are needed"}},
        {"short panel",
         [](const std::string& io) {
             // Removes one period of 20 individuals, the sample size used in the loop below. The
             // row count and the data shrink together, so the file stays consistent and just its
             // length is wrong.
             k45test::editMatrix(io, "mstatsim.fmt", [](kestrune::Matrix& m) { m.rows -= 1; m.data.resize(m.data.size() - 20); });
         },
         2, "", {"mstatsim.fmt", "are needed"}},
        {"nu = 0", [](const std::string& io) { k45test::editMatrix(io, "prefvec.fmt", [](kestrune::Matrix& m) { m.data[2] = 0; }); },
         1, "getUtility(): passed nu==0, exiting.\n", {}},
        {"age below the model's ages",
         [](const std::string& io) { k45test::editMatrix(io, "agesim96.fmt", [](kestrune::Matrix& m) { m.data[7] = 65; }); },
         2, "", {"individual 7", "period 0", "outside 0 .. 32"}},
        {"status 4 in period 0",
         [](const std::string& io) { k45test::editMatrix(io, "mstatsim.fmt", [](kestrune::Matrix& m) { m.data[5] = 4; }); },
         2, "", {"individual 5", "period 0", "marital status 4"}},
        {"negative sample size",
         [](const std::string& io) { k45test::editMatrix(io, "simvec.fmt", [](kestrune::Matrix& m) { m.data[0] = -3; }); },
         2, "", {"simvec.fmt: element 0 (numSim) is -3; it must be 0 or more"}},
        {"negative period count",
         [](const std::string& io) { k45test::editMatrix(io, "agevec.fmt", [](kestrune::Matrix& m) { m.data[2] = -1; }); },
         2, "", {"agevec.fmt"}},
    };
    for (const BadInput& c : cases) {
        TempDir io, out;
        // The cases edit individuals up to number 7, so the sample must be larger than that.
        k45test::makeDemoInputs(io.path(), 20, 3);
        c.edit(io.path());
        const k45test::ProgramRun r = k45test::runProgram(io.path(), out.path());
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        // The whole text is compared, so runs that end with status 2 must print nothing on
        // standard output.
        EXPECT_EQ(r.out, c.inStdout) << c.what;
        for (const std::string& part : c.inStderr) EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
        if (c.status == 2) {
            // rfind from position 0 tests for a prefix. With the newline count below, the error
            // has to be one line that starts with the program's name.
            EXPECT_EQ(r.err.rfind("kestrune45: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        // A missing valueF.txt shows that the run stopped before it wrote any decision rule.
        EXPECT_FALSE(std::filesystem::exists(out.file("valueF.txt"))) << c.what;
    }
}
