// kestrune20's moment sample from a small lean run: in memory and from the
// run's files alike, and the rows and panels it reads (rows 1 .. T, cash on
// hand, medical costs paid by the person and by Medicaid).
#include "kestrune20/moments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/matrix_file.h"
#include "tests/common/test_dir.h"
#include "tests/kestrune20/support.h"

namespace {

using namespace kestrune20;
using kestrune::testing::TempDir;

// Runs the model once on a small demo input set, builds the moment sample both from the results in
// memory and from the run's directory, and requires the same moments from each. It then checks the
// sample against the raw panels, person by person.
constexpr int kPeople = 120, kPeriods = 4;

// One lean run, person 0 made status 3 (not simulated).
TEST(MomentSample, FromALeanRun) {
    kestrune20::testing::Files files = kestrune20::testing::demoFiles(kPeople, kPeriods);
    files.at("mstatsim.fmt").data[0] = 3;
    TempDir io;
    // The inputs go to the directory that panelDir also names, because loadMomentSample gets one
    // path for inputs and panels.
    for (const auto& [name, m] : files) kestrune::saveMatrix(io.file(name), m.rows, m.cols, m.data.data());
    const Inputs inputs = kestrune20::testing::inputsOf(files);
    RunSettings settings;
    settings.threads = 2;
    settings.panelDir = io.path();
    settings.ruleText = false;
    settings.messages = [](std::string_view) {};
    const Results results = run(inputs, settings);

    const kestrune::MomentSample s = momentSample(inputs, results), fromFiles = loadMomentSample(io.path());
    for (const kestrune::MomentGroups& g : {kestrune::MomentGroups{}, kestrune::MomentGroups{5, {{70, 79}, {80, 89}}}}) {
        const kestrune::NamedMoments a = kestrune::namedMoments(kestrune::computeMoments(s, g));
        const kestrune::NamedMoments b = kestrune::namedMoments(kestrune::computeMoments(fromFiles, g));
        ASSERT_EQ(a.names, b.names);
        ASSERT_FALSE(a.names.empty());
        EXPECT_EQ(a.cells, b.cells);
        // Comparing bytes is stricter than ==: 0.0 and -0.0 would differ, and a NaN would match
        // itself.
        EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)), 0);
    }
    EXPECT_EQ(s.wealthName, "CashOnHand");
    EXPECT_EQ(s.firstRow, 1);
    EXPECT_FALSE(s.simulated[0]);
    EXPECT_EQ(kestrune::incomeGroupOfPeople(s, {})[0], 0);

    const double* cash = results.panel("cohsim.fmt").data.data();
    const double* own = results.panel("medexsim.fmt").data.data();
    const double* medicaid = results.panel("Medicaidsim.fmt").data.data();
    const double* transfer = results.panel("transfersim.fmt").data.data();
    long long onFloor = 0;
    for (int i = 1; i < kPeople; ++i)
        for (int k = 0; k < kPeriods; ++k) {
            // The sample keeps a person's periods together and leaves out row 0; a panel keeps a
            // period's people together. Person 2 at k = 1 is sample element 2 * 4 + 1 = 9 and
            // panel element 2 * 120 + 2 = 242.
            const std::size_t j = static_cast<std::size_t>(i) * kPeriods + k;
            const std::size_t at = static_cast<std::size_t>(k + 1) * kPeople + i;
            if (!s.alive[j]) continue;
            ASSERT_EQ(s.wealth[j], cash[at]) << i << " " << k;
            ASSERT_EQ(s.oopMedical[j], own[at]);
            ASSERT_EQ(s.totalMedical[j], own[at] + medicaid[at]);
            ASSERT_EQ(bool(s.onFloor[j]), medicaid[at] > 0 || transfer[at] > 0);
            onFloor += s.onFloor[j];
        }
    // Without a person on the floor, the onFloor comparison above would only have seen false.
    EXPECT_GT(onFloor, 0);
}

}  // namespace
