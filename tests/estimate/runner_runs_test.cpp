// Lean runs through the model runners: the run of the changed inputs, and
// concurrent evaluations as sequential ones.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "estimate/kestrune20_runner.h"
#include "estimate/kestrune45_runner.h"
#include "tests/common/test_dir.h"
#include "tests/estimate/support.h"
#include "tools/inputs/named_inputs.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;
using namespace kestrune::testing;

// A lean run at a changed parameter gives the panels, to the bit, of the
// program's run on the input directory kestrune-inputs makes of the changed
// TOML file.
TEST(ModelRunnerRun, LeanRunIsTheRunOfTheChangedInputs) {
    kestrune::testing::TempDir dir;
    const std::string text = kestrune::testing::readText(exampleToml("kestrune20"));
    inputs::writeInputs(inputs::parseInputs(changed(text, "beta =", "beta = 0.93"), "changed.toml", example("kestrune20")),
                        dir.file("iofiles"));
    kestrune20::RunSettings settings;
    settings.threads = 3;
    settings.ruleText = false;
    settings.messages = [](std::string_view) {};
    const kestrune20::Results expected = kestrune20::run(kestrune20::loadInputs(dir.file("iofiles")), settings);

    const auto runner = makeKestrune20Runner(exampleToml("kestrune20"), SolverKind::exact, {});
    const kestrune20::Results got = runner->leanRun(runner->inputsAt({"beta"}, {0.93}), 3);
    ASSERT_EQ(got.panels.size(), expected.panels.size());
    for (std::size_t k = 0; k < got.panels.size(); ++k)
        EXPECT_TRUE(sameBits(got.panels[k].matrix, expected.panels[k].matrix)) << expected.panels[k].file;
}

// Two evaluations at once, each on its own OpenMP threads, give what they
// give one after the other: a run keeps no process state.
TEST(ModelRunnerRun, ConcurrentRunsAreSequentialRuns) {
    const auto runner = makeKestrune45Runner(example("kestrune45") + "/iofiles", SolverKind::exact, {});
    const double betas[2] = {0.95, 0.99};
    kestrune45::Results sequential[2], concurrent[2];
    for (int k = 0; k < 2; ++k) sequential[k] = runner->leanRun(runner->inputsAt({"beta"}, {betas[k]}), 2);
    std::thread other([&] { concurrent[1] = runner->leanRun(runner->inputsAt({"beta"}, {betas[1]}), 2); });
    concurrent[0] = runner->leanRun(runner->inputsAt({"beta"}, {betas[0]}), 1);
    other.join();
    for (int k = 0; k < 2; ++k)
        for (std::size_t p = 0; p < sequential[k].panels.size(); ++p)
            EXPECT_TRUE(sameBits(concurrent[k].panels[p].matrix, sequential[k].panels[p].matrix))
                << "beta " << betas[k] << " " << sequential[k].panels[p].file;
    EXPECT_FALSE(sameBits(sequential[0].panel("asstsim.fmt"), sequential[1].panel("asstsim.fmt")));
}

}  // namespace
