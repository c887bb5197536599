/*
 * Reads the estimation's TOML into an EstimationConfig, filling in defaults and refusing unknown
 * keys and bad values. Relative paths are resolved against the TOML's own directory. Checks that
 * need the model are left to planEstimation, which also reports a missing 'parameter', 'data' or
 * 'data_people'. The code relies on Reader::fail not returning: what follows a call uses the value
 * as if it had passed.
 */
#include "estimate/estimation_config.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <toml++/toml.h>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "estimate/toml_reader.h"
#include "formats/named_inputs.h"
#include "formats/regular_file.h"
#include "shell/program_registry.h"

namespace kestrune::estimate {

namespace {

namespace fs = std::filesystem;

// There is no return after the last line, so a new algorithm needs its own branch above it and its
// name in the message.
Algorithm algorithmOf(const Reader& r, const toml::table& t) {
    const std::string a = r.string(t, "optimizer.", "algorithm", false, "bobyqa");
    if (a == "bobyqa") return Algorithm::bobyqa;
    if (a == "neldermead") return Algorithm::neldermead;
    if (a == "sbplx") return Algorithm::sbplx;
    r.fail("optimizer.algorithm", t.get("algorithm"), "is '" + a + "'; it must be bobyqa, neldermead or sbplx");
}

ParameterSpec parameterOf(const Reader& r, const toml::node& node, std::size_t i) {
    // Messages count the tables from 1: i = 0 gives "parameter[1].".
    const std::string prefix = "parameter[" + std::to_string(i + 1) + "].";
    const toml::table* t = node.as_table();
    if (!t) r.fail("parameter", &node, "must be [[parameter]] tables");
    r.knownKeys(*t, prefix, {"name", "start", "lower", "upper"});
    ParameterSpec p;
    p.name = r.string(*t, prefix, "name", true);
    // p.hasStart tells a start of 0 written in the file from the 0 that stands in for an absent
    // key; planEstimation takes the model's value in the second case.
    p.start = r.number(*t, prefix, "start", false, 0, &p.hasStart);
    p.lower = r.number(*t, prefix, "lower", true, 0);
    p.upper = r.number(*t, prefix, "upper", true, 0);
    // Written as a negation so that a nan bound, which TOML can express, is refused too; p.lower
    // >= p.upper would be false for it.
    if (!(p.lower < p.upper))
        r.fail(prefix + "lower", t->get("lower"),
               "of '" + p.name + "' must be below its upper bound (bounds reversed or equal)");
    if (p.hasStart && (p.start < p.lower || p.start > p.upper))
        r.fail(prefix + "start", t->get("start"), "of '" + p.name + "' is outside its bounds");
    return p;
}

}  // namespace

EstimationConfig readEstimationConfig(const std::string& path) {
    const Reader r(path);
    const toml::table doc = parseTomlFile(path);
    // A misspelt optional key would otherwise go unnoticed and leave its default in force. A new
    // key must be added to this list as well as read below.
    r.knownKeys(doc, "", {"program", "inputs", "solver", "threads", "data", "weights", "data_covariance",
                          "weighting", "collinear", "ci_level", "output", "min_cell",
                          "data_people", "jacobian_step", "income_groups", "cohorts", "parameter", "optimizer"});
    const fs::path base = fs::path(path).parent_path();
    EstimationConfig c;
    c.file = path;
    c.program = r.string(doc, "", "program", true);
    if (!findProgram(c.program))
        r.fail("program", doc.get("program"), "is '" + c.program + "'; it must be " + programNameList());
    c.inputs = resolve(base, r.string(doc, "", "inputs", true));
    c.solver = r.string(doc, "", "solver", false, "continuous");
    SolverKind solverKind;
    // The parsed kind serves only as the check; the configuration keeps the solver's name.
    if (!parseSolverName(c.solver, solverKind))
        r.fail("solver", doc.get("solver"), "is '" + c.solver + "'; it must be " + solverNameList("'"));
    // The three numbers are the default, the least and the greatest value accepted; 0 means all
    // threads.
    c.threads = static_cast<int>(r.integer(doc, "", "threads", 0, 0, 4096));
    c.data = resolve(base, r.string(doc, "", "data", false));
    // An absent path has to stay empty through resolve, because empty() is how the code below and
    // planEstimation tell that no file was given.
    c.weights = resolve(base, r.string(doc, "", "weights", false));
    c.dataCovariance = resolve(base, r.string(doc, "", "data_covariance", false));
    const std::string weighting = r.string(doc, "", "weighting", false, "diagonal");
    if (weighting == "diagonal")
        c.weighting = Weighting::diagonal;
    else if (weighting == "identity")
        c.weighting = Weighting::identity;
    else if (weighting == "optimal")
        c.weighting = Weighting::optimal;
    else if (weighting == "two-step")
        c.weighting = Weighting::twoStep;
    else
        r.fail("weighting", doc.get("weighting"),
               "is '" + weighting + "'; it must be diagonal, identity, optimal or two-step (or give a 'weights' "
                                    "file)");
    if (!c.weights.empty()) {
        // The document is asked again because the string cannot tell: it is "diagonal" both when
        // that was written and when the key is absent.
        if (doc.get("weighting"))
            r.fail("weighting", doc.get("weighting"), "and 'weights' both choose the weighting: give one");
        c.weighting = Weighting::file;
    }
    const std::string collinear = r.string(doc, "", "collinear", false, "drop");
    if (collinear != "drop" && collinear != "keep")
        r.fail("collinear", doc.get("collinear"), "is '" + collinear + "'; it must be drop or keep");
    c.keepCollinear = collinear == "keep";
    c.ciLevel = r.number(doc, "", "ci_level", false, 0.95);
    if (!(c.ciLevel > 0 && c.ciLevel < 1)) r.fail("ci_level", doc.get("ci_level"), "must be above 0 and below 1");
    c.output = resolve(base, r.string(doc, "", "output", false, "estimate"));
    c.minCell = r.integer(doc, "", "min_cell", 0, 0, 1LL << 50);
    // The default 0 lies below the least accepted value, 1, so it marks an absent key, which
    // planEstimation refuses.
    c.dataPeople = r.integer(doc, "", "data_people", 0, 1, 1LL << 50);
    c.jacobianStep = r.number(doc, "", "jacobian_step", false, 0.01);
    if (!(c.jacobianStep > 0 && c.jacobianStep < 1))
        r.fail("jacobian_step", doc.get("jacobian_step"), "must be above 0 and below 1 (a relative step)");
    c.groups.incomeGroups = static_cast<int>(r.integer(doc, "", "income_groups", 3, 3, 5));
    // The range 3 to 5 alone would let 4 through.
    if (c.groups.incomeGroups != 3 && c.groups.incomeGroups != 5)
        r.fail("income_groups", doc.get("income_groups"), "must be 3 (terciles) or 5 (quintiles)");
    c.groups.cohorts = cohortsOf(r, doc);

    const toml::node* params = doc.get("parameter");
    const toml::array* list = params ? params->as_array() : nullptr;
    // An absent key passes and leaves list null, so the loop is skipped and planEstimation reports
    // it. A key that is there but is not an array, or is an empty one, is refused here.
    if (params && (!list || list->empty())) r.fail("parameter", params, "must be [[parameter]] tables");
    std::set<std::string> seen;
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        c.parameters.push_back(parameterOf(r, (*list)[i], i));
        // The message can use as_table() without a test because parameterOf has already refused an
        // element that is not a table.
        if (!seen.insert(c.parameters.back().name).second)
            r.fail("parameter[" + std::to_string(i + 1) + "].name", (*list)[i].as_table()->get("name"),
                   "repeats the parameter '" + c.parameters.back().name + "'");
    }

    // The defaults in this block apply only when the table is present, even if empty; without it
    // the fields keep the values EstimationConfig starts with.
    if (const toml::node* opt = doc.get("optimizer")) {
        const toml::table* t = opt->as_table();
        if (!t) r.fail("optimizer", opt, "must be a table [optimizer]");
        r.knownKeys(*t, "optimizer.", {"algorithm", "max_evaluations", "xtol_rel", "starts", "gauss_newton"});
        c.optimiser.algorithm = algorithmOf(r, *t);
        c.optimiser.maxEvaluations = static_cast<int>(r.integer(*t, "optimizer.", "max_evaluations", 300, 1, 1000000));
        c.optimiser.xtolRel = r.number(*t, "optimizer.", "xtol_rel", false, 1e-5);
        if (!(c.optimiser.xtolRel > 0)) r.fail("optimizer.xtol_rel", t->get("xtol_rel"), "must be above 0");
        c.starts = static_cast<int>(r.integer(*t, "optimizer.", "starts", 1, 1, 100000));
        // With 0 no Gauss-Newton iterations are asked for and the search's point stands.
        c.gaussNewton = static_cast<int>(r.integer(*t, "optimizer.", "gauss_newton", 0, 0, 10000));
    }
    return c;
}

}  // namespace kestrune::estimate
