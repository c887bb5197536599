// The estimator's model runners: parameters set by name exactly as a changed
// named-input file sets them, lean runs in process, refused runs as a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "estimate/program_runner.h"
#include "estimate/runner_parameters.h"
#include "tests/common/test_dir.h"
#include "tests/estimate/support.h"
#include "shell/model_registry.h"
#include "formats/named_inputs.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;
using namespace kestrune::testing;

// Every input file of `set` equals, to the bit, the matrix of the runner's inputs.
void expectInputsAre(const ProgramRunner& runner, const inputs::InputSet& set, ProgramInputs in) {
    for (const inputs::InputFile& f : set.files) {
        const Matrix* m = runner.entry().inputMatrix(in, f.name);
        ASSERT_NE(m, nullptr) << f.name;
        EXPECT_TRUE(sameBits(*m, f.matrix)) << f.name;
    }
}

TEST(ModelRunner, ParametersByNameAsTheNamedInputsHaveThem) {
    struct Case {
        const char* program;
        const char* name;
        bool known;
    } cases[] = {
        {"kestrune45", "beta", true},           {"kestrune45", "prefvec.beta", true},
        {"kestrune45", "asstvec.eMin", true},   {"kestrune45", "K0", true},
        {"kestrune45", "medexvec.sigma_xi_sq", true},
        {"kestrune45", "asstvec.beta", false},  // beta is in prefvec
        {"kestrune45", "numSim", false},        // sizes, ages and switches are whole numbers
        {"kestrune45", "switchBeq", false},     {"kestrune45", "unusedSwitch7", false},
        {"kestrune45", "sigma_r", false},       {"kestrune45", "bogus", false},
        {"kestrune20", "sigma_r", true},        {"kestrune20", "omega", false},
        {"kestrune20", "delta", true},
    };
    for (const Case& c : cases) EXPECT_EQ(parameterSlot(c.program, c.name).has_value(), c.known) << c.program << " " << c.name;
    EXPECT_EQ(parameterSlot("kestrune45", "beta")->file, "prefvec.fmt");
    EXPECT_EQ(parameterSlot("kestrune45", "beta")->element, 1u);
    EXPECT_EQ(parameterSlot("kestrune20", "bequestWeight")->element, 3u);
}

// A runner over the TOML file and one over the input directory made from it
// hold the same inputs; setting beta and eMin on them gives exactly the
// inputs of the TOML text with those two lines changed.
TEST(ModelRunner, SetParametersAsAChangedTomlFile) {
    const estimate::MomentGroups groups;
    const auto fromToml = makeProgramRunner("kestrune45", exampleToml("kestrune45"), SolverKind::exact, groups);
    const auto fromDir = makeProgramRunner("kestrune45", example("kestrune45") + "/iofiles", SolverKind::exact, groups);
    EXPECT_EQ(fromToml->baseValue("beta"), 0.97);
    EXPECT_EQ(fromToml->baseValue("asstvec.eMin"), 5800);
    EXPECT_EQ(fromToml->simulatedPeople(), 2940);  // 60 of the 3,000 are not simulated
    const std::vector<std::string> names{"beta", "asstvec.eMin"};
    const std::vector<double> values{0.9512345678901234, 6123.25};
    const std::string text = kestrune::testing::readText(exampleToml("kestrune45"));
    const inputs::InputSet set =
        inputs::parseInputs(knownModels(), changed(changed(text, "beta =", "beta = 0.9512345678901234"), "eMin =", "eMin = 6123.25"),
                            "changed.toml", example("kestrune45"));
    for (const ProgramRunner* runner : {fromToml.get(), fromDir.get()})
        expectInputsAre(*runner, set, runner->inputsAt(names, values));

    const auto k20 = makeProgramRunner("kestrune20", example("kestrune20") + "/iofiles", SolverKind::exact, groups);
    const inputs::InputSet set20 = inputs::parseInputs(knownModels(), 
        changed(kestrune::testing::readText(exampleToml("kestrune20")), "sigma_r =", "sigma_r = 0.125"), "changed.toml",
        example("kestrune20"));
    expectInputsAre(*k20, set20, k20->inputsAt({"sigma_r"}, {0.125}));
}

TEST(ModelRunner, RefusesBadRunnersByName) {
    const estimate::MomentGroups groups;
    struct Case {
        const char* program;
        std::string inputs;
        const char* solver;
        const char* says;
    } cases[] = {
        {"kestrune99", exampleToml("kestrune45"), "exact", "program: is \"kestrune99\""},
        {"kestrune45", exampleToml("kestrune45"), "fast", "solver: is \"fast\""},
        {"kestrune45", "/nonexistent/set.toml", "exact", "inputs: /nonexistent/set.toml: no such file"},
        {"kestrune45", exampleToml("kestrune20"), "exact", "holds the inputs of kestrune20, not of kestrune45"},
        // The other program's input directory is named for what it is, not by its first short file.
        {"kestrune20", example("kestrune45") + "/iofiles", "exact",
         "iofiles: this is a kestrune45 input set (it has job.fmt, mu_mean.fmt, mu_stdev.fmt, mupicoef.fmt, qcoefs.fmt, "
         "asim96.fmt); kestrune20 reads mnlnmxs.fmt, stdlnmxs.fmt, mxpicoef.fmt, cohsim96.fmt, rorshk.fmt in their "
         "place"},
    };
    for (const Case& c : cases) {
        try {
            makeModelRunner(c.program, c.inputs, c.solver, groups);
            ADD_FAILURE() << c.says << ": not refused";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// The moment names are known before any run, in the moment code's order,
// for the groups asked for; groups it cannot make are refused.
TEST(ModelRunner, NamesTheMomentsOfItsGroups) {
    const std::string io = example("kestrune45") + "/iofiles";
    const auto terciles = makeModelRunner("kestrune45", io, "continuous", {});
    const std::vector<std::string>& names = terciles->momentNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().rfind("shareAlive:", 0), 0u) << names.front();
    for (const char* n : {"medianAssets:85-89:1", "shareOnFloor:all:3", "meanOopMedical:70-74:2"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_EQ(std::find(names.begin(), names.end(), "medianAssets:85-89:4"), names.end());

    estimate::MomentGroups groups;
    groups.incomeGroups = 5;
    groups.cohorts = {{70, 74}, {75, 84}};
    const auto cohorts = makeModelRunner("kestrune45", io, "continuous", groups);
    const std::vector<std::string>& byCohort = cohorts->momentNames();
    for (const char* n : {"medianAssets:70-74:80-84:5", "shareOnFloor:75-84:all:1"})
        EXPECT_NE(std::find(byCohort.begin(), byCohort.end(), n), byCohort.end()) << n;
    groups.incomeGroups = 4;
    EXPECT_THROW(makeModelRunner("kestrune45", io, "continuous", groups), InputError);
}

// Runs the model refuses come back as a status and the program's message.
TEST(ModelRunner, RefusedRunsAreAStatus) {
    const auto runner = makeModelRunner("kestrune45", example("kestrune45") + "/iofiles", "exact", {});
    struct Case {
        std::vector<std::string> names;
        std::vector<double> values;
        int status;
        const char* says;
    } cases[] = {
        {{"nu"}, {0.0}, 1, "getUtility(): passed nu==0, exiting."},
        {{"beta"}, {std::numeric_limits<double>::quiet_NaN()}, 2, "prefvec.fmt: element 1 is NaN"},
        {{"switchBeq"}, {2.0}, 2, "no real-valued parameter \"switchBeq\""},
        {{"beta", "nu"}, {0.9}, 2, "2 parameter names for 1 values"},
    };
    for (const Case& c : cases) {
        const Evaluation ev = runner->evaluate(c.names, c.values, 2);
        EXPECT_EQ(ev.status, c.status) << c.says;
        EXPECT_NE(ev.message.find(c.says), std::string::npos) << ev.message;
        EXPECT_TRUE(ev.moments.empty());
    }
}

}  // namespace
