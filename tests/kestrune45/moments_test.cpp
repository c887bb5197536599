// kestrune45's moment sample from a small lean run: in memory and from the
// run's files alike, the rows and panels it reads, and a panel of the wrong
// size refused by name.
#include "kestrune45/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "tests/kestrune45/support.h"

namespace {

using namespace kestrune45;
using kestrune::testing::TempDir;

// One small simulation serves the whole test: the TEST writes demo inputs into a temporary
// directory, runs the model with its panels going to that same directory, and passes inputs,
// results and directory to three helpers. The run has to come first, because two of the helpers
// read the files it leaves. The refusal check shortens a panel in a copy, so the run's own files
// stay whole.
constexpr int kPeople = 120, kPeriods = 4;

void inMemoryAndFromFilesGiveTheSameMoments(const std::string& io, const Inputs& inputs, const Results& results) {
    const kestrune::MomentSample mem = momentSample(inputs, results), files = loadMomentSample(io);
    for (const kestrune::MomentGroups& g : {kestrune::MomentGroups{}, kestrune::MomentGroups{5, {{70, 79}, {80, 89}}}}) {
        // The default grouping and a custom one with 5 groups and two ten-year age bands both have
        // to agree, so the match does not rest on one set of cells.
        const kestrune::NamedMoments a = kestrune::namedMoments(kestrune::computeMoments(mem, g));
        const kestrune::NamedMoments b = kestrune::namedMoments(kestrune::computeMoments(files, g));
        ASSERT_EQ(a.names, b.names);
        ASSERT_FALSE(a.names.empty());
        EXPECT_EQ(a.cells, b.cells);
        // The comparison is of bytes, so a NaN moment matches the same NaN, which == would reject.
        EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)), 0);
    }
    EXPECT_EQ(mem.wealthName, "Assets");
}

void readsRowsZeroToTMinusOneOfItsPanels(const Inputs& inputs, const Results& results) {
    const kestrune::MomentSample s = momentSample(inputs, results);
    // The test gave person 0 status 3 in the inputs, which is why the loop below starts at person
    // 1.
    EXPECT_FALSE(s.simulated[0]);
    EXPECT_EQ(kestrune::incomeGroupOfPeople(s, {})[0], 0);
    const double* assets = results.panel("asstsim.fmt").data.data();
    const double* total = results.panel("totmedexsim.fmt").data.data();
    const double* medicaid = results.panel("Medicaidsim.fmt").data.data();
    const double* transfer = results.panel("transfersim.fmt").data.data();
    long long onFloor = 0;
    for (int i = 1; i < kPeople; ++i)
        for (int k = 0; k < kPeriods; ++k) {
            // The sample runs person by person, the panels period by period: person 2 in period 1
            // is sample entry 2 * 4 + 1 = 9 but panel entry 1 * 120 + 2 = 122.
            const std::size_t j = static_cast<std::size_t>(i) * kPeriods + k, at = static_cast<std::size_t>(k) * kPeople + i;
            if (!s.alive[j]) continue;
            ASSERT_EQ(s.wealth[j], assets[at]) << i << " " << k;
            ASSERT_EQ(s.totalMedical[j], total[at]);
            ASSERT_EQ(bool(s.onFloor[j]), medicaid[at] > 0 || transfer[at] > 0);
            onFloor += s.onFloor[j];
        }
    EXPECT_GT(onFloor, 0);  // the demo's floor binds for some
    // Every simulated person's periods are in one age cell each and in the all-ages cell.
    const kestrune::MomentTable t = kestrune::computeMoments(s, {});
    long long byAge = 0, all = 0;
    // Cells starting at kAllAges go to one total and the age cells to the other; a gap or overlap
    // between age cells would pull the two apart.
    for (const kestrune::MomentCell& c : t.cells) (c.ageFrom == kestrune::kAllAges ? all : byAge) += c.personPeriods;
    long long simulated = 0;
    for (char v : s.simulated) simulated += v;
    EXPECT_EQ(byAge, simulated * kPeriods);
    EXPECT_EQ(all, byAge);
}

void refusesAPanelOfAnotherSize(const TempDir& io) {
    TempDir copy;
    for (const char* f : {"simvec.fmt", "pisim96.fmt", "agesim96.fmt", "mssim2.fmt", "asstsim.fmt", "conssim.fmt",
                          "oopmedexsim.fmt", "totmedexsim.fmt", "transfersim.fmt", "Medicaidsim.fmt"}) {
        const kestrune::Matrix m = kestrune::loadMatrix(io.file(f));
        // Just this panel loses a row, 600 becoming 599, so the error has to name it and no other.
        const bool cut = std::strcmp(f, "conssim.fmt") == 0;
        kestrune::saveMatrix(copy.file(f), m.rows - (cut ? 1 : 0), m.cols, m.data.data());
    }
    try {
        loadMomentSample(copy.path());
        ADD_FAILURE() << "a short panel accepted";
    } catch (const kestrune::FileError& e) {
        EXPECT_EQ(e.path(), copy.file("conssim.fmt"));
        EXPECT_EQ(std::string(e.what()), copy.file("conssim.fmt") + ": holds 599 x 1 = 599 values; a panel of this run "
                                                                    "holds (numSimPeriods + 1) x numSim = 5 x 120 = 600");
    }
}

// One lean run, person 0 made status 3 (not simulated).
TEST(MomentSample, FromALeanRun) {
    TempDir io;
    k45test::makeDemoInputs(io.path(), kPeople, kPeriods);
    // The edit goes to the file, so it has to precede loadInputs.
    k45test::editMatrix(io.path(), "mstatsim.fmt", [](kestrune::Matrix& m) { m.data[0] = 3; });
    const Inputs inputs = loadInputs(io.path());
    RunSettings s;
    s.threads = 2;
    s.panelDir = io.path();
    s.ruleText = false;
    s.messages = [](std::string_view) {};
    const Results results = run(inputs, s);
    inMemoryAndFromFilesGiveTheSameMoments(io.path(), inputs, results);
    readsRowsZeroToTMinusOneOfItsPanels(inputs, results);
    refusesAPanelOfAnotherSize(io);
}

}  // namespace
