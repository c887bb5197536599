// Inputs outside the model that the simulation carries through rather than
// rejecting: a later status other than 0, 1 or 2 is simulated with the sex
// and health of the period before and recorded as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numerics/interp.h"
#include "kestrune45/simulation.h"
#include "tests/kestrune45/support.h"

namespace {

using namespace kestrune45;
using kestrune::testing::TempDir;

// Two women with the same inputs; the second has status 3 in period 1 and a
// health value there that must not be read.
TEST(OutsideTheModel, Kestrune45LaterStatusThreeKeepsSexAndHealth) {
    TempDir io, scratch;
    k45test::makeDemoInputs(io.path(), 4, 2);
    Model m;
    k45test::buildModel(m, io.path(), scratch.path());
    m.par.numSimPeriods = 3;
    m.allocateRules();
    for (std::size_t k = 0; k < m.savingsF.size(); ++k) m.savingsF[k] = 0.5 * m.aA[(k / RuleTable::stride(5)) % kAssetPoints];

    constexpr int N = 2, T = 3;
    std::vector<double> zeta(N, 0.4), pi(N, 0.6), age(N, 80), assets(N, 60000);
    std::vector<double> status((T + 1) * N, 2), healthMen((T + 1) * N, 0), healthWomen((T + 1) * N, 1);
    std::vector<double> xi((T + 1) * N, 0.7), eps((T + 1) * N, 0.3);
    status[1 * N + 1] = 3;
    healthWomen[1 * N + 1] = 9;
    auto rows = [&](std::vector<double>& v) { return kestrune::rowPointers(v.data(), T + 1, N); };
    SimulationInputs in{zeta.data(),     pi.data(),        age.data(),   assets.data(), rows(healthMen),
                        rows(healthWomen), rows(status), rows(xi), rows(eps)};
    SimulationPanels p = makePanels(N, T);
    ::testing::internal::CaptureStdout();
    simulate(m, in, p, 0, N);
    ::testing::internal::GetCapturedStdout();

    for (const PanelFile& f : kPanelFiles) {
        const Panel& panel = p.*f.panel;
        for (int t = 0; t <= T; ++t) {
            if (f.panel == &SimulationPanels::mssim2 && t == 1) continue;
            EXPECT_EQ(panel[t][1], panel[t][0]) << f.file << ", period " << t;
        }
    }
    EXPECT_EQ(p.mssim2[1][0], 2.0);
    EXPECT_EQ(p.mssim2[1][1], 3.0);
    EXPECT_EQ(status[1 * N + 1], 3.0);
    EXPECT_GT(p.conssim[1][1], 0.0);
}

}  // namespace
