// Missing values coded as NaN: absent people, periods after a death and
// entries the simulation never reads must not stop a run; the same NaN in an
// entry that is read must. Checked in process, with the program's own input
// phases, on a small valid set with a designed status history. And inputs
// built in memory meet the first fault that loading the same files meets,
// with the same message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "numerics/interp.h"
#include "formats/matrix_file.h"
#include "driver/run_frame.h"
#include "formats/text_writer.h"
#include "kestrune20/demo_data.h"
#include "kestrune20/inputs.h"
#include "kestrune20/parameters.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"
#include "kestrune45/parameters.h"
#include "kestrune45/simulation.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

using kestrune::testing::TempDir;
using Edit = std::function<void(const std::string& io)>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Four periods of eight people make every panel 4 x 8 = 32 values. The expected messages of
// firstFaults spell out 31 and 32, and designSample needs at least four people and four periods,
// so a change here has to be carried through to both.
constexpr int kPeople = 8, kLast = 3;  // periods 0 .. kLast

// Loads one matrix, lets `change` work on it and writes it back under the same name. Rows and
// columns are taken after the change, so an edit may reshape the matrix as long as rows times
// columns still matches the number of elements.
void edit(const std::string& io, const char* name, const std::function<void(kestrune::Matrix&)>& change) {
    const std::string path = kestrune::joinPath(io, name);
    kestrune::Matrix m = kestrune::loadMatrix(path);
    change(m);
    kestrune::saveMatrix(path, m.rows, m.cols, m.data.data());
}

// Panels are stored one period after another, eight people to a row: at(1, 1) is 1 * 8 + 1 = 9,
// and at(3, 0) is 24.
std::size_t at(int t, int i) { return static_cast<std::size_t>(t) * kPeople + i; }

// NaN in rows first .. kLast of person i in the named panels (all rows of a vector).
Edit nanFrom(int i, int first, std::vector<const char*> files) {
    // Captures by value because the edit runs long after nanFrom has returned, when runCases has
    // made a directory for it. The inner lambda may capture by reference, since edit() calls it at
    // once.
    return [=](const std::string& io) {
        for (const char* f : files)
            edit(io, f, [&](kestrune::Matrix& m) {
                // The size tells the two layouts apart: exactly eight values is one per person,
                // where `first` has no meaning and only element i is set; anything else is taken
                // as a panel of 32.
                if (m.data.size() == static_cast<std::size_t>(kPeople)) {
                    m.data[i] = kNaN;
                    return;
                }
                // For the woman who dies in period 1, nanFrom(1, 1, ...) sets elements 9, 17 and
                // 25 and leaves her period 0, element 1, as it was.
                for (int t = first; t <= kLast; ++t) m.data[at(t, i)] = kNaN;
            });
    };
}

// Sets a single element by its flat index, which has to lie inside the matrix. For a panel the
// caller gets the index from at(t, i); for a parameter vector it is the element's own number.
Edit nanAt(const char* file, std::size_t k) {
    return [=](const std::string& io) { edit(io, file, [&](kestrune::Matrix& m) { m.data[k] = kNaN; }); };
}

// NaN in period 0 of every person.
Edit nanRowZero(const char* file) {
    return [=](const std::string& io) {
        edit(io, file, [](kestrune::Matrix& m) {
            for (int i = 0; i < kPeople; ++i) m.data[at(0, i)] = kNaN;
        });
    };
}

// People 0 .. 3 of the set: a man alive throughout, a woman who dies in
// period 1, a person absent from period 0 and one of status 3. Mortality on.
void designSample(const std::string& io) {
    // One row per person and one column per period, the opposite of the file's order, so the loop
    // below goes through at(t, i) to transpose it. People 4 .. 7 keep what the generator gave
    // them.
    const double history[4][kLast + 1] = {{1, 1, 1, 1}, {2, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}};
    edit(io, "mstatsim.fmt", [&](kestrune::Matrix& m) {
        for (int i = 0; i < 4; ++i)
            for (int t = 0; t <= kLast; ++t) m.data[at(t, i)] = history[i][t];
    });
    // Ages are one value per person, so i indexes the vector directly without at().
    edit(io, "agesim96.fmt", [](kestrune::Matrix& m) {
        for (int i = 0; i < 4; ++i) m.data[i] = 75;
    });
    // Both health panels get the same value for all four people in all periods, so whichever of
    // the two is read for a person, no case depends on what the generator drew.
    for (const char* f : {"healsimh.fmt", "healsimw.fmt"})
        edit(io, f, [](kestrune::Matrix& m) {
            for (int i = 0; i < 4; ++i)
                for (int t = 0; t <= kLast; ++t) m.data[at(t, i)] = 0;
        });
    edit(io, "swchvec.fmt", [](kestrune::Matrix& m) { m.data[0] = 1; });
}

// `what` labels a failure through SCOPED_TRACE. `change` receives the directory of the finished
// set, so one case can edit several files.
struct Case {
    const char* what;
    Edit change;
    const char* rejectedFile;  // nullptr: the run goes on
};

// Runs the cases through a program's input phases; `check` throws on a rejection.
void runCases(const std::vector<Case>& cases, const std::function<void(const std::string&)>& makeSet,
              const std::function<void(const std::string&)>& check) {
    // Each case gets a directory of its own, so no edit reaches the next case. The case's change
    // must come last: designSample rewrites statuses, ages and health, and would wipe out a NaN
    // planted there earlier, as in the "statuses after the death" case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir io;
        makeSet(io.path());
        designSample(io.path());
        c.change(io.path());
        std::string message;
        // An empty message stands for a run that was accepted. Catching every std::exception means
        // an unexpected error in an accepted case shows up as its text in the comparison below.
        try {
            check(io.path());
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (!c.rejectedFile) {
            EXPECT_EQ(message, "");
        } else {
            // Naming the right file is not enough: the message must also give the value as the
            // reason, so a complaint about, say, the file's size does not count. The infinity
            // alternative serves the switch case of kestrune45.
            EXPECT_TRUE(faults::namesFile(message, c.rejectedFile)) << message;
            EXPECT_TRUE(message.find(" is NaN") != std::string::npos ||
                        message.find(" is +infinity") != std::string::npos)
                << message;
        }
    }
}

// Goes through loading, unpacking and checking in process, and any rejection leaves as an
// exception for runCases to catch.
void checkKestrune45(const std::string& io) {
    using namespace kestrune45;
    const ModelInputs in = loadModelInputs(io);
    const SampleSize size = sampleSize(io, in);
    SampleInputs sample = loadSampleInputs(io, size);
    Model model;
    unpackParameters(model, in);
    // Panels have one row more than there are simulated periods, because period 0 is a row too:
    // three periods give four rows. The row pointers and the plain pointers below lead into
    // `sample`, which must stay alive and keep its size while `sim` is in use.
    auto view = [&](kestrune::Matrix& m) { return kestrune::rowPointers(m.data.data(), size.numSimPeriods + 1, size.numSim); };
    SimulationInputs sim{sample.ztacdfsim96.data.data(), sample.pisim96.data.data(), sample.agesim96.data.data(),
                         sample.asim96.data.data(),      view(sample.healsimh),      view(sample.healsimw),
                         view(sample.marstatsimptr),     view(sample.xicdfsim),      view(sample.epscdfsim)};
    // Statuses are prepared before the check, and both calls cover the same people, 0 up to
    // numSim.
    prepareStatuses(model, sim, 0, size.numSim);
    checkSimulationInputs(model, sim, 0, size.numSim);
}

// The reader and the final check both take model->par, so unpackParameters has to come before
// them.
void checkKestrune20(const std::string& io) {
    using namespace kestrune20;
    const ModelInputs in = readModelInputs(io);
    auto model = std::make_unique<Model>();
    unpackParameters(*model, in);
    const SimulationInputs sim = readSimulationInputs(io, model->par);
    checkSimulatedIndividuals(sim, model->par, io);
}

TEST(MissingValues, Kestrune45ReadsOnlyWhatItSimulates) {
    // The first case changes nothing and shows that the designed set itself is accepted; without
    // it the accepted cases would prove little. Around the death in period 1, the zeta draw of
    // that period, element 9, is still read, while the woman's health and transitory draw of the
    // same period are not. For the man alive throughout, the transitory draw of period 2 is read
    // and that of period 3 is not.
    const std::vector<Case> cases = {
        {"the valid set", [](const std::string&) {}, nullptr},
        {"an absent person", nanFrom(2, 0, {"pisim96.fmt", "agesim96.fmt", "asim96.fmt", "ztacdfsim96.fmt",
                                            "healsimh.fmt", "healsimw.fmt", "xicdfsim.fmt", "epscdfsim.fmt"}),
         nullptr},
        {"a status-3 person", nanFrom(3, 0, {"pisim96.fmt", "agesim96.fmt", "asim96.fmt", "ztacdfsim96.fmt",
                                              "healsimh.fmt", "healsimw.fmt", "xicdfsim.fmt", "epscdfsim.fmt"}),
         nullptr},
        {"after a death", nanFrom(1, 1, {"healsimw.fmt", "xicdfsim.fmt"}), nullptr},
        {"statuses after the death", nanFrom(1, 2, {"mstatsim.fmt"}), nullptr},
        {"zeta draws two periods after a death", nanFrom(1, 2, {"epscdfsim.fmt"}), nullptr},
        {"the zeta draw into the period of death", nanAt("epscdfsim.fmt", at(1, 1)), "epscdfsim.fmt"},
        {"row 0 of the zeta draws", nanRowZero("epscdfsim.fmt"), nullptr},
        {"the last row, only copied", nanFrom(0, kLast, {"xicdfsim.fmt", "healsimh.fmt", "healsimw.fmt"}), nullptr},
        {"a transitory draw of a living period", nanAt("xicdfsim.fmt", at(2, 0)), "xicdfsim.fmt"},
        {"an initial condition", nanAt("asim96.fmt", 1), "asim96.fmt"},
        {"unread parameter elements",
         [](const std::string& io) {
             // nanAt only builds an edit; the second pair of parentheses runs it on this
             // directory. All four are in place together, so a single one being read fails the
             // case.
             nanAt("agevec.fmt", 1)(io);
             nanAt("swchvec.fmt", 7)(io);
             nanAt("medexvec.fmt", 1)(io);
             nanAt("medexvec.fmt", 4)(io);
         },
         nullptr},
        {"a coefficient beyond those read",
         [](const std::string& io) {
             // Growing the vector fills only the new elements with NaN and keeps the coefficients
             // already there. The shape is set to 140 x 1 so that the saved header agrees with the
             // data.
             edit(io, "mu_mean.fmt", [](kestrune::Matrix& m) {
                 m.data.resize(140, kNaN);
                 m.rows = 140;
                 m.cols = 1;
             });
         },
         nullptr},
        {"infinity in a switch", [](const std::string& io) {
             edit(io, "swchvec.fmt", [](kestrune::Matrix& m) { m.data[4] = std::numeric_limits<double>::infinity(); });
         }, "swchvec.fmt"},
    };
    runCases(
        cases,
        [](const std::string& io) {
            // The demo program writes the set in a process of its own. Its sample and period
            // counts must be those at() assumes, or the edits would land on other people and
            // periods.
            const faults::RunResult r = faults::runProgram(
                {KESTRUNE45_DEMO_EXE, "--sample", std::to_string(kPeople), "--periods", std::to_string(kLast), io});
            ASSERT_EQ(r.status, 0) << r.err;
        },
        checkKestrune45);
}

TEST(MissingValues, Kestrune20ReadsOnlyWhatItSimulates) {
    // The boundaries differ from kestrune45's: here the zeta draw into the period of death is not
    // read, so epscdfsim.fmt joins the "after a death" case, while the transitory draw of the last
    // period, element 24, is read and must be rejected.
    const std::vector<Case> cases = {
        {"the valid set", [](const std::string&) {}, nullptr},
        {"an absent person", nanFrom(2, 0, {"pisim96.fmt", "agesim96.fmt", "cohsim96.fmt", "ztacdfsim96.fmt",
                                            "healsimh.fmt", "healsimw.fmt", "xicdfsim.fmt", "epscdfsim.fmt"}),
         nullptr},
        {"a status-3 person", nanFrom(3, 0, {"pisim96.fmt", "agesim96.fmt", "cohsim96.fmt", "ztacdfsim96.fmt",
                                              "healsimh.fmt", "healsimw.fmt", "xicdfsim.fmt", "epscdfsim.fmt"}),
         nullptr},
        {"after a death", nanFrom(1, 1, {"healsimw.fmt", "xicdfsim.fmt", "epscdfsim.fmt"}), nullptr},
        {"statuses after the death", nanFrom(1, 2, {"mstatsim.fmt"}), nullptr},
        {"row 0 of the zeta draws", nanRowZero("epscdfsim.fmt"), nullptr},
        {"a zeta draw of a living period", nanAt("epscdfsim.fmt", at(1, 0)), "epscdfsim.fmt"},
        {"a transitory draw of the last period", nanAt("xicdfsim.fmt", at(kLast, 0)), "xicdfsim.fmt"},
        {"an initial condition", nanAt("cohsim96.fmt", 1), "cohsim96.fmt"},
        {"return shock 0, never read", nanAt("rorshk.fmt", 0), nullptr},
        {"a return shock of a period someone lives in, random returns",
         [](const std::string& io) {
             // Switch 7 decides whether return shocks count. Set to 1, a single NaN in element 2
             // stops the run; the next case sets it to 0 and fills the whole file with NaN, which
             // must pass.
             nanAt("rorshk.fmt", 2)(io);
             edit(io, "swchvec.fmt", [](kestrune::Matrix& m) { m.data[7] = 1; });
         },
         "rorshk.fmt"},
        {"return shocks with fixed returns",
         [](const std::string& io) {
             edit(io, "rorshk.fmt", [](kestrune::Matrix& m) { m.data.assign(m.data.size(), kNaN); });
             edit(io, "swchvec.fmt", [](kestrune::Matrix& m) { m.data[7] = 0; });
         },
         nullptr},
        {"unread parameter elements",
         [](const std::string& io) {
             nanAt("agevec.fmt", 1)(io);
             nanAt("medexvec.fmt", 1)(io);
             nanAt("medexvec.fmt", 4)(io);
         },
         nullptr},
        {"the variance terms behind the mean's", nanAt("mxpicoef.fmt", 4 * 33 + 131), "mxpicoef.fmt"},
    };
    runCases(
        cases,
        [](const std::string& io) {
            // This set is written by a direct call instead of a separate process, with the same
            // eight people and three periods.
            kestrune20::DemoOptions options;
            options.people = kPeople;
            options.periods = kLast;
            kestrune20::writeDemoInputs(io, options);
        },
        checkKestrune20);
}

// ---------------------------------------------------------------- in memory

using MatrixEdit = std::function<void(kestrune::Matrix&)>;

// Cuts the matrix to n values in one column. Rows and columns follow the data, so the saved file
// is well formed and the fault met is the missing value, not a broken header.
MatrixEdit shortenTo(std::size_t n) {
    return [n](kestrune::Matrix& m) {
        m.data.resize(n);
        m.rows = static_cast<int32_t>(n);
        m.cols = 1;
    };
}

// Works on a matrix rather than on a directory, unlike nanAt, so the same change serves an input
// set in memory and its file.
MatrixEdit setAt(std::size_t k, double v) {
    return [k, v](kestrune::Matrix& m) { m.data[k] = v; };
}

// A row may plant several faults at once, to pin down which one a program reports first. The two
// expected messages are separate because the programs differ in wording and in the order of their
// checks.
struct FirstFault {
    const char* what;
    std::vector<std::pair<const char*, MatrixEdit>> edits;
    std::string k45, k20;  // each program's message after "<input directory>/"
};

const std::vector<FirstFault>& firstFaults() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // 4 * 8 = 32 values, so shortenTo(panel - 1) leaves the 31 that the expected messages quote.
    const std::size_t panel = static_cast<std::size_t>(kLast + 1) * kPeople;
    static const std::vector<FirstFault> table = {
        {"a short parameter vector", {{"prefvec.fmt", shortenTo(3)}},
         "prefvec.fmt: holds 3 values, 6 are needed",
         "prefvec.fmt: holds 3 values, the model reads 5 (delta, beta, nu, bequest weight, K0)"},
        {"NaN in a coefficient read", {{"mortprfs.fmt", setAt(7, kNaN)}},
         "mortprfs.fmt: element 7 is NaN; the model reads it and needs a finite number",
         "mortprfs.fmt: element 7 is NaN; the model reads it and needs a finite number"},
        {"a switch no int holds", {{"swchvec.fmt", setAt(3, 1e300)}},
         "swchvec.fmt: element 3 (a switch) is 1e+300, not a whole number an int can hold",
         "swchvec.fmt: element 3 (a switch) is 1e+300, not a whole number an int can hold"},
        {"a short draw panel", {{"xicdfsim.fmt", shortenTo(panel - 1)}},
         "xicdfsim.fmt: holds 31 values, 32 are needed",
         "xicdfsim.fmt: holds 31 values, the model reads 32 (uniform-draw panel for the transitory shock)"},
        // kestrune45 checks each parameter vector whole as it reads it;
        // kestrune20 checks every vector's length before any value.
        {"NaN in a vector read before a short one", {{"prefvec.fmt", setAt(1, kNaN)}, {"swchvec.fmt", shortenTo(9)}},
         "prefvec.fmt: element 1 is NaN; the model reads it and needs a finite number",
         "swchvec.fmt: holds 9 values, the model reads 10 (the ten switches)"},
        {"a coefficient fault before a panel fault", {{"yprof.fmt", setAt(0, -kInf)}, {"mstatsim.fmt", shortenTo(5)}},
         "yprof.fmt: element 0 is -infinity; the model reads it and needs a finite number",
         "yprof.fmt: element 0 is -infinity; the model reads it and needs a finite number"},
    };
    return table;
}

// Each fault applied to a valid set twice: in memory (checkInputs) and in
// its files (loadInputs); both must stop with the program's message.
template <class Inputs>
void expectFirstFaults(const std::string& io, Inputs (*load)(const std::string&), void (*check)(const Inputs&),
                       kestrune::Matrix* (*find)(Inputs&, std::string_view), std::string FirstFault::*message) {
    // Loaded before any fault is planted. Every row starts from a copy of it, and the files are
    // restored from it as well.
    const Inputs valid = load(io);
    for (const FirstFault& c : firstFaults()) {
        SCOPED_TRACE(c.what);
        Inputs inMemory = valid;
        for (const auto& [file, change] : c.edits) {
            // The pointer is used straight away, so each file named in the table must be one that
            // `find` knows for this program. The matrix just changed is also the one saved, which
            // gives memory and disk the same fault.
            kestrune::Matrix& m = *find(inMemory, file);
            change(m);
            kestrune::saveMatrix(kestrune::joinPath(io, file), m.rows, m.cols, m.data.data());
        }
        std::string fromMemory, fromFiles;
        // Only FileError is caught; another kind of exception ends the test. If nothing is thrown
        // the string stays empty and the comparisons below fail.
        try {
            check(inMemory);
        } catch (const kestrune::FileError& e) {
            fromMemory = e.what();
        }
        try {
            // The loaded inputs are dropped, as only the error matters here.
            load(io);
        } catch (const kestrune::FileError& e) {
            fromFiles = e.what();
        }
        // `message` picks k45 or k20 from the row. Since the stored text begins with the file
        // name, joining it to the directory gives the full message, path first.
        EXPECT_EQ(fromMemory, kestrune::joinPath(io, c.*message));
        EXPECT_EQ(fromFiles, fromMemory);
        // All rows share one directory, so the edited files are written back in their valid shape.
        // Otherwise the prefvec.fmt shortened by the first row would still be reported by
        // kestrune20 in the second, which expects a NaN in mortprfs.fmt. The copy is needed
        // because `find` takes a set it may change.
        Inputs restore = valid;
        for (const auto& [file, change] : c.edits) {
            const kestrune::Matrix& m = *find(restore, file);
            kestrune::saveMatrix(kestrune::joinPath(io, file), m.rows, m.cols, m.data.data());
        }
    }
}

TEST(InputsInMemory, MeetTheFirstFaultOfTheFilesWithItsMessage) {
    {
        TempDir io;
        const faults::RunResult r = faults::runProgram(
            {KESTRUNE45_DEMO_EXE, "--sample", std::to_string(kPeople), "--periods", std::to_string(kLast), io.path()});
        // A failure here leaves the whole test, so the kestrune20 half below does not run either.
        ASSERT_EQ(r.status, 0) << r.err;
        SCOPED_TRACE("kestrune45");
        expectFirstFaults<kestrune45::Inputs>(io.path(), kestrune45::loadInputs, kestrune45::checkInputs,
                                              kestrune45::inputMatrix, &FirstFault::k45);
    }
    {
        TempDir io;
        kestrune20::DemoOptions options;
        options.people = kPeople;
        options.periods = kLast;
        kestrune20::writeDemoInputs(io.path(), options);
        SCOPED_TRACE("kestrune20");
        // The same template runs for both programs; only the three functions and the member
        // holding the expected message change.
        expectFirstFaults<kestrune20::Inputs>(io.path(), kestrune20::loadInputs, kestrune20::checkInputs,
                                              kestrune20::inputMatrix, &FirstFault::k20);
    }
}

}  // namespace
