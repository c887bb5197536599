// Lean runs through the model runners: the run of the changed inputs, and
// concurrent evaluations as sequential ones.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "estimate/program_runner.h"
#include "kestrune20/moments.h"
#include "tests/common/test_dir.h"
#include "tests/estimate/support.h"
#include "shell/model_registry.h"
#include "formats/named_inputs.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;
using namespace kestrune::testing;

// An evaluation at a changed parameter gives, to the bit, the panels of the
// program's run on the input directory kestrune-inputs makes of the changed
// TOML file, and the moments of that run's panel files.
TEST(ModelRunnerRun, EvaluationIsTheRunOfTheChangedInputs) {
    kestrune::testing::TempDir dir;
    const std::string text = kestrune::testing::readText(exampleToml("kestrune20"));
    const std::string io = dir.file("iofiles");
    inputs::writeInputs(inputs::parseInputs(knownModels(), changed(text, "beta =", "beta = 0.93"), "changed.toml", example("kestrune20")),
                        io);
    kestrune20::RunSettings settings;
    settings.threads = 3;
    settings.ruleText = false;
    settings.panelDir = io;
    settings.messages = [](std::string_view) {};
    const kestrune20::Results expected = kestrune20::run(kestrune20::loadInputs(io), settings);
    const NamedMoments fromFiles = namedMoments(computeMoments(kestrune20::loadMomentSample(io), {}));

    const auto runner = makeProgramRunner("kestrune20", exampleToml("kestrune20"), SolverKind::exact, {});
    const ProgramResults got = runner->leanRun(runner->inputsAt({"beta"}, {0.93}), 3);
    ASSERT_EQ(got.panels.size(), expected.panels.size());
    for (std::size_t k = 0; k < got.panels.size(); ++k)
        EXPECT_TRUE(sameBits(got.panels[k].matrix, expected.panels[k].matrix)) << expected.panels[k].file;

    const Evaluation ev = runner->evaluate({"beta"}, {0.93}, 3);
    ASSERT_EQ(ev.status, 0) << ev.message;
    EXPECT_EQ(runner->momentNames(), fromFiles.names);
    EXPECT_EQ(ev.cells, fromFiles.cells);
    ASSERT_EQ(ev.moments.size(), fromFiles.values.size());
    for (std::size_t k = 0; k < ev.moments.size(); ++k)
        EXPECT_TRUE(sameValue(ev.moments[k], fromFiles.values[k])) << fromFiles.names[k];
}

// Two evaluations at once, each on its own OpenMP threads, give what they
// give one after the other: a run keeps no process state, and what keeps a
// run's state between its phases (kestrune20's continuous solver) is the
// run's own. The moments the runner calls fixed by the sample (survival is
// the sample's in both programs: shareAlive; kestrune20 draws total medical
// spending: meanTotalMedical) are the same bits at both betas.
TEST(ModelRunnerRun, ConcurrentEvaluationsAreSequentialOnes) {
    const double betas[2] = {0.95, 0.99};
    for (const auto& [program, solver] : {std::pair{"kestrune20", "continuous"}, std::pair{"kestrune45", "exact"}}) {
        const auto runner = makeModelRunner(program, example(program) + "/iofiles", solver, {});
        Evaluation sequential[2], concurrent[2];
        for (int k = 0; k < 2; ++k) sequential[k] = runner->evaluate({"beta"}, {betas[k]}, 2);
        std::thread other([&] { concurrent[1] = runner->evaluate({"beta"}, {betas[1]}, 2); });
        concurrent[0] = runner->evaluate({"beta"}, {betas[0]}, 1);
        other.join();
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(sequential[k].status, 0) << sequential[k].message;
            ASSERT_EQ(concurrent[k].moments.size(), runner->momentNames().size()) << program;
            for (std::size_t m = 0; m < runner->momentNames().size(); ++m)
                EXPECT_TRUE(sameValue(concurrent[k].moments[m], sequential[k].moments[m]))
                    << program << " beta " << betas[k] << " " << runner->momentNames()[m];
            EXPECT_EQ(concurrent[k].cells, sequential[k].cells);
        }
        EXPECT_NE(sequential[0].moments, sequential[1].moments) << program;
        int fixed = 0;
        for (std::size_t m = 0; m < runner->momentNames().size(); ++m) {
            const std::string& name = runner->momentNames()[m];
            const bool drawn = std::string(program) == "kestrune20" && name.rfind("meanTotalMedical:", 0) == 0;
            EXPECT_EQ(runner->fixedBySample(m), name.rfind("shareAlive:", 0) == 0 || drawn) << program << " " << name;
            if (!runner->fixedBySample(m)) continue;
            ++fixed;
            EXPECT_TRUE(sameValue(sequential[0].moments[m], sequential[1].moments[m])) << program << " " << name;
        }
        EXPECT_GT(fixed, 0) << program;
    }
}

}  // namespace
