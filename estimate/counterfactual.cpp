/*
 * Measures how policies move a model's moments away from the baseline, with standard errors, and
 * writes the effects as CSV and plots. A policy file becomes a list of parameter changes, which
 * turn points around the estimate into full parameter vectors. All runs go out as one flat batch,
 * and their results are found again purely by position: scenario by scenario, the estimate first,
 * then pairs of up and down points. Baseline and policies use the same points around the estimate,
 * so an error belongs to the difference itself and not to its two sides apart. The command does
 * its checks before the batch and commits last.
 */
#include "estimate/counterfactual.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <toml++/toml.h>

#include "base/errors.h"
#include "base/paths.h"
#include "driver/manifest.h"
#include "formats/csv_writer.h"
#include "formats/tool_results.h"
#include "formats/toml_keys.h"
#include "numerics/open_uniform.h"
#include "estimate/distributions.h"
#include "estimate/estimation_record.h"
#include "estimate/moment_plots.h"
#include "estimate/inference.h"
#include "estimate/results_files.h"

namespace kestrune::estimate {

namespace {

// The name becomes the start of plot file names and a field of the CSV, so separators such as '/'
// and ',' are kept out. "baseline" is reserved for the scenario the policies are compared with.
bool goodPolicyName(const std::string& n) {
    if (n.empty() || n == "baseline" || n == "." || n == "..") return false;
    // The cast matters: std::isalnum is undefined for a negative char, which a byte of UTF-8 text
    // can be.
    return std::all_of(n.begin(), n.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

std::string lineOf(const toml::node& n) { return "(line " + std::to_string(n.source().begin.line) + ")"; }

// A missing key gives an empty list and is no error here; the caller refuses a policy when both of
// its lists are empty.
std::vector<std::pair<std::string, double>> changes(const std::string& file, const toml::table& policy,
                                                    const char* key, const ModelRunner& runner) {
    std::vector<std::pair<std::string, double>> out;
    const toml::node* node = policy.get(key);
    if (!node) return out;
    const toml::table* t = node->as_table();
    if (!t) throw InputError(file + ": " + key + " " + lineOf(*node) + " is not a table of parameters");
    for (const auto& [name, value] : *t) {
        const std::string p(name.str());
        if (!runner.hasParameter(p))
            throw InputError(file + ": " + key + "." + p + " " + lineOf(value) + ": \"" + p +
                             "\" is not a real-valued parameter of " + runner.program());
        // An integer converts to double, so both 2 and 2.0 are accepted. TOML also allows inf and
        // nan as floats, which the finiteness test refuses.
        const auto v = value.value<double>();
        if (!v || !std::isfinite(*v))
            throw InputError(file + ": " + key + "." + p + " " + lineOf(value) + " is not a finite number");
        out.emplace_back(p, *v);
    }
    return out;
}

}  // namespace

// Keys absent from the file leave the fields of PolicyFile at their defaults. Reading stops at the
// first error, so a returned file has passed all the checks below.
PolicyFile readPolicyFile(const std::string& path, const ModelRunner& runner) {
    PolicyFile f;
    f.file = path;
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        throw InputError(path + ": line " + std::to_string(e.source().begin.line) + ": " +
                         std::string(e.description()));
    }
    for (const auto& [key, value] : root) {
        if (key == "solver") {
            const auto s = value.value<std::string>();
            if (!s) throw InputError(path + ": solver " + lineOf(value) + " is not a string");
            f.solver = *s;
        } else if (key == "std_error") {
            const auto s = value.value<std::string>();
            if (s && *s == "delta")
                f.errors = EffectErrors::delta;
            else if (s && *s == "draws")
                f.errors = EffectErrors::draws;
            else
                throw InputError(path + ": std_error " + lineOf(value) + " takes \"delta\" or \"draws\"");
        } else if (key == "draws") {
            const auto n = value.value<long long>();
            // value<long long>() would also convert a float holding a whole number, so
            // is_integer() is what refuses 100.0. The upper bound keeps the cast to int exact.
            if (!value.is_integer() || !n || *n < 2 || *n > 10000)
                throw InputError(path + ": draws " + lineOf(value) + " is not a whole number from 2 to 10000");
            f.draws = static_cast<int>(*n);
        } else if (key == "seed") {
            const auto n = value.value<long long>();
            // Refusing negative seeds means the later cast to an unsigned 64-bit number keeps the
            // value.
            if (!value.is_integer() || !n || *n < 0)
                throw InputError(path + ": seed " + lineOf(value) + " is not a whole number 0 or more");
            f.seed = *n;
        } else if (key != "policy") {
            throw InputError(path + ": " + unknownKeyMessage(std::string(key.str()), value, "a policy file",
                                                             {"policy", "solver", "std_error", "draws", "seed"}));
        }
    }
    // The pointer is null for a missing key and also for a single [policy] table, since only
    // double brackets make an array.
    const toml::array* list = root["policy"].as_array();
    if (!list || list->empty())
        throw InputError(path + ": 'policy' is missing: give each policy as a [[policy]] table");
    for (const toml::node& node : *list) {
        const toml::table* t = node.as_table();
        if (!t) throw InputError(path + ": policy " + lineOf(node) + " is not a table");
        if (const auto refusal = unknownKey(*t, "policy.", "a policy", {"name", "scale", "set"}))
            throw InputError(path + ": " + *refusal);
        Policy p;
        const auto name = (*t)["name"].value<std::string>();
        if (!name) throw InputError(path + ": a policy " + lineOf(node) + " has no name");
        p.name = *name;
        if (!goodPolicyName(p.name))
            throw InputError(path + ": policy name \"" + p.name + "\" " + lineOf(node) +
                             ": a name is letters, digits, '-', '_' and '.', and not \"baseline\"");
        // Names must be unique because plottedValues picks out a policy's effects by name and the
        // plot files carry it; two policies of one name would be mixed.
        for (const Policy& q : f.policies)
            if (q.name == p.name) throw InputError(path + ": policy \"" + p.name + "\" " + lineOf(node) + " twice");
        p.scale = changes(path, *t, "scale", runner);
        p.set = changes(path, *t, "set", runner);
        if (p.scale.empty() && p.set.empty())
            throw InputError(path + ": policy \"" + p.name + "\" " + lineOf(node) + " changes nothing (scale, set)");
        // scenarioPoint scales first and sets afterwards, so a parameter in both lists would
        // silently lose its factor.
        for (const auto& [s, v] : p.scale)
            for (const auto& [n, w] : p.set)
                if (s == n)
                    throw InputError(path + ": policy \"" + p.name + "\" both scales and sets \"" + s + "\"");
        f.policies.push_back(std::move(p));
    }
    return f;
}

// The estimated names stay at the front in their own order, which scenarioPoint relies on to match
// theta by index. Names that appear just in policies follow, without duplicates: estimates {a, b}
// with policies touching b and c give {a, b, c}.
std::vector<std::string> scenarioParameters(const std::vector<std::string>& estimated,
                                            const std::vector<Policy>& policies) {
    std::vector<std::string> names = estimated;
    for (const Policy& p : policies)
        for (const auto* list : {&p.scale, &p.set})
            for (const auto& [name, v] : *list)
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

std::vector<double> scenarioPoint(const std::vector<std::string>& names, const std::vector<double>& theta,
                                  const Policy* policy, const ModelRunner& runner) {
    std::vector<double> x(names.size());
    // Entries past the end of theta are parameters that some policy changes but the estimation did
    // not estimate; they start at the runner's base value in every scenario, the baseline
    // included.
    for (std::size_t i = 0; i < names.size(); ++i) x[i] = i < theta.size() ? theta[i] : runner.baseValue(names[i]);
    if (!policy) return x;
    // Expects the policy's parameters to be among `names`, as they are when scenarioParameters
    // built the list from the same policies. For an absent name the index would be one past the
    // end of x.
    const auto at = [&](const std::string& n) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
    };
    // A factor applies to the value at this point, not at the estimate: with factor 1.1, points
    // 2.0 and 2.1 become 2.2 and 2.31. A set value is the same at all points, so an estimated
    // parameter that a policy sets no longer varies on the policy's side.
    for (const auto& [n, factor] : policy->scale) x[at(n)] *= factor;
    for (const auto& [n, value] : policy->set) x[at(n)] = value;
    return x;
}

namespace {

// The standard error of moment j's difference between the scenario whose
// runs start at `alt` and the baseline's at `base`, from the runs after each
// one's run at the estimate, in pairs (thetas[1 + 2i] up, thetas[2 + 2i]
// down): a parameter's steps or a draw's two points.
double effectError(const std::vector<Evaluation>& results, std::size_t base, std::size_t alt, std::size_t j,
                   const std::vector<std::vector<double>>& thetas, const DenseMatrix& covariance, EffectErrors errors) {
    const std::size_t pairs = (thetas.size() - 1) / 2;
    // One failed run on either side makes the error NaN; the sum is never taken over the points
    // that remain.
    for (std::size_t point = 1; point < thetas.size(); ++point)
        if (results[base + point].status != 0 || results[alt + point].status != 0) return std::nan("");
    // The difference at point `point` (0: the estimate).
    const auto difference = [&](std::size_t point) {
        return results[alt + point].moments[j] - results[base + point].moments[j];
    };
    double variance = 0;
    if (errors == EffectErrors::draws) {
        // The mean square of the difference's change from its value at the
        // estimate, over both points of every pair: what the estimate's own
        // error does to it, roughness at the scale of V included (a
        // difference of the two points would halve that part).
        for (std::size_t point = 1; point < thetas.size(); ++point) {
            const double change = difference(point) - difference(0);
            variance += change * change;
        }
        // There are 2 * pairs squared changes in the sum. With two pairs and changes of 0.1, -0.1,
        // 0.3 and -0.3 the sum is 0.2, the mean 0.05 and the error about 0.224.
        return std::sqrt(variance / static_cast<double>(2 * pairs));
    }
    // g_i: the derivative in parameter i, the change from down to up divided
    // by the two points' distance as stored.
    std::vector<double> g(pairs);
    // Pair i has to be the one that moves parameter i, otherwise the distance divided by is not
    // that of the step. The points therefore have to come in jacobianPoints' order.
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t up = 1 + 2 * i, down = up + 1;
        g[i] = (difference(up) - difference(down)) / (thetas[up][i] - thetas[down][i]);
    }
    // The delta method's quadratic form g'Vg. For g = (2, -1), variances 0.04 and 0.09 and
    // covariance 0.01 it is 0.16 - 0.02 - 0.02 + 0.09 = 0.21, an error of about 0.458.
    for (std::size_t a = 0; a < pairs; ++a)
        for (std::size_t b = 0; b < pairs; ++b)
            variance += g[a] * covariance(static_cast<int>(a), static_cast<int>(b)) * g[b];
    return std::sqrt(variance);
}

}  // namespace

// Draws points around the estimate in mirrored pairs, the shift being the matrix of covariance
// axes times a vector of standard normals. The result holds 2 * draws points, or none when the
// covariance yields no usable axes.
std::vector<std::vector<double>> drawPoints(const std::vector<double>& estimate, const DenseMatrix& cov, int draws,
                                            long long seed) {
    const CovarianceAxes axes = covarianceAxes(cov);
    std::vector<std::vector<double>> points;
    if (!axes.ok) return points;
    const std::size_t k = estimate.size();
    // The generator is local and seeded here, so the same seed gives the same points. Draws are
    // taken in sequence, so raising their number keeps the earlier pairs and adds new ones at the
    // end.
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
    std::vector<double> z(k);
    for (int r = 0; r < draws; ++r) {
        for (double& v : z) v = normalQuantile(openUniform(rng));
        // Both points use the same shift with opposite signs: an estimate of 2.0 and a shift of
        // 0.3 give 2.3 and 1.7.
        std::vector<double> up = estimate, down = estimate;
        for (std::size_t i = 0; i < k; ++i) {
            double shift = 0;
            for (std::size_t a = 0; a < k; ++a) shift += axes.axes(static_cast<int>(i), static_cast<int>(a)) * z[a];
            up[i] += shift;
            down[i] -= shift;
        }
        points.push_back(up);
        points.push_back(down);
    }
    return points;
}

CounterfactualResult runCounterfactual(const ModelRunner& runner, const std::vector<std::string>& names,
                                       const std::vector<double>& estimate, const DenseMatrix& covariance,
                                       const std::vector<Policy>& policies, const CounterfactualRun& run) {
    const std::vector<std::string> all = scenarioParameters(names, policies);
    const std::size_t k = estimate.size(), scenarios = policies.size() + 1;
    // Scenario s (0 the baseline, s the policy s - 1) at the estimate, then at
    // 2K points, parameter i up and down by its step (jacobianPoints' order),
    // or the draws' pairs, each up then down (drawPoints).
    std::vector<std::vector<double>> thetas = {estimate};
    if (run.errors == EffectErrors::delta) {
        for (const std::vector<double>& p : jacobianPoints(estimate, differenceSteps(estimate, run.jacobianStep)))
            thetas.push_back(p);
    } else {
        for (const std::vector<double>& p : drawPoints(estimate, covariance, run.draws, run.seed)) thetas.push_back(p);
    }
    // False when no points were added, as when drawPoints finds no usable axes. The effects are
    // then still computed, with NaN as their standard error.
    const bool around = thetas.size() > 1;
    // The scenario is the outer loop, so scenario s starts at s * thetas.size(). With 3
    // parameters, delta errors and 2 policies there are 7 points a scenario and 21 runs, and the
    // second policy starts at index 14.
    std::vector<std::vector<double>> points;
    for (std::size_t s = 0; s < scenarios; ++s)
        for (const std::vector<double>& theta : thetas)
            points.push_back(scenarioPoint(all, theta, s == 0 ? nullptr : &policies[s - 1], runner));

    const auto begin = std::chrono::steady_clock::now();
    if (run.progress)
        run.progress(std::to_string(points.size()) + " runs: the baseline and " + std::to_string(policies.size()) +
                     " polic" + (policies.size() == 1 ? "y" : "ies") + " at the estimate" +
                     (around ? " and at " + std::to_string(thetas.size() - 1) + " points around it" : ""));
    // A batch supplied by the caller has to return one result per point in the order of `points`,
    // because everything below reads results by index. It must also take parameter vectors laid
    // out as `all`.
    const BatchRunner batch = run.batch ? run.batch : localBatch(runner, all);
    const std::vector<Evaluation> results = batch(points, run.threads);
    if (run.progress) {
        char line[96];
        std::snprintf(line, sizeof line, "%zu runs done in %.1f s", points.size(),
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        run.progress(line);
    }

    CounterfactualResult r;
    r.moments = runner.momentNames();
    r.runs = static_cast<long long>(points.size());
    const std::size_t perScenario = thetas.size();
    // Only a failure at the estimate itself ends the command, since without that run there is no
    // effect to report. A failure at a point around it costs standard errors and is dealt with in
    // effectError.
    for (std::size_t s = 0; s < scenarios; ++s) {
        const Evaluation& at = results[s * perScenario];
        if (at.status != 0)
            throw InputError(std::string("the run of ") + (s == 0 ? "the baseline" : "policy \"" + policies[s - 1].name + "\"") +
                             " at the estimate fails (status " + std::to_string(at.status) + "): " + at.message);
    }
    r.baseline = results[0].moments;
    const std::size_t m = r.moments.size();
    for (std::size_t p = 0; p < policies.size(); ++p) {
        const std::size_t s = (p + 1) * perScenario;
        r.policies.push_back(results[s].moments);
        for (std::size_t j = 0; j < m; ++j) {
            const double base = results[0].moments[j], alt = results[s].moments[j];
            // A moment counts when both scenarios have at least minCell in its cell and a finite
            // value. Otherwise it gets no entry at all, so the effects can number fewer than
            // policies times moments and have to be looked up by name, not by position.
            if (results[0].cells[j] < run.minCell || results[s].cells[j] < run.minCell || !std::isfinite(base) ||
                !std::isfinite(alt))
                continue;
            r.effects.push_back({policies[p].name, r.moments[j], base, alt, alt - base,
                                 around ? effectError(results, 0, s, j, thetas, covariance, run.errors) : std::nan("")});
        }
    }
    return r;
}

std::string effectsCsv(const std::vector<Effect>& effects) {
    // The column names have to stay in the order of the fields passed to csvLine below.
    std::string t = "policy,moment,baseline,policy_value,difference,std_error\n";
    for (const Effect& e : effects)
        t += csvLine({e.policy, e.moment, csvNumber(e.baseline), csvNumber(e.policyValue), csvNumber(e.difference),
                      csvNumber(e.stdError)});
    return t;
}

void checkPolicySolver(const PolicyFile& policies, const EstimationRecord& record) {
    // A policy file that names no solver passes, as it has nothing to contradict.
    if (!policies.solver.empty() && policies.solver != record.config.solver)
        throw InputError(policies.file + ": solver is \"" + policies.solver + "\", the estimation in " + record.dir +
                         " ran with \"" + record.config.solver +
                         "\": a counterfactual sets policies beside the baseline on the estimation's solver");
}

namespace {

// A policy's moments with an effect, the others NaN: what its plots draw.
std::pair<std::vector<double>, std::vector<double>> plottedValues(const CounterfactualResult& r,
                                                                  const std::string& policy) {
    // Both vectors keep the full length of r.moments so that positions match the moment names; NaN
    // marks the moments left out.
    std::vector<double> base(r.moments.size(), std::nan("")), alt = base;
    for (const Effect& e : r.effects) {
        if (e.policy != policy) continue;
        // The search succeeds because runCounterfactual copies the moment names of its effects
        // from r.moments.
        const auto j = static_cast<std::size_t>(std::find(r.moments.begin(), r.moments.end(), e.moment) - r.moments.begin());
        base[j] = e.baseline;
        alt[j] = e.policyValue;
    }
    return {base, alt};
}

}  // namespace

// Reads just the moment names of the result, never its values, so the list can be made before
// there are any results.
std::vector<std::string> counterfactualFileNames(const CounterfactualResult& r, const std::vector<Policy>& policies) {
    std::vector<std::string> names = {"effects.csv", kManifestFile};
    for (const Policy& p : policies)
        for (const std::string& f : plotFileNames(r.moments, p.name + "_")) names.push_back(f);
    return names;
}

ToolResultsPlan counterfactualResultsPlan(const EstimationRecord& record, const PolicyFile& policies,
                                          const std::vector<std::string>& moments, const std::string& output) {
    // A result with nothing but its moment names filled in is enough for the file names, which
    // lets the plan be built and checked ahead of the runs.
    CounterfactualResult names;
    names.moments = moments;
    ToolResultsPlan plan;
    plan.dir = output;
    plan.names = counterfactualFileNames(names, policies.policies);
    // Every policy's plots, "<policy>_<family>.svg": those of a policy no
    // longer in the file go with the earlier results. An estimation's fit
    // plots are never a counterfactual's (a policy "fit" names its own).
    for (const std::string& family : plotFileNames(moments, "_")) plan.families.push_back({"", family, "fit_"});
    // The estimation's files and the policy file are listed as inputs so that an output cannot
    // take the place of one of them.
    plan.inputs = recordFiles(record);
    plan.inputs.push_back(absolutePath(policies.file));
    plan.inputsWhat = "a file the counterfactual reads";
    return plan;
}

CounterfactualResult counterfactualCommand(const EstimationRecord& record, const PolicyFile& policies,
                                           const ModelRunner& runner, const CounterfactualOptions& options) {
    // The solver check and the reading of the covariance come first, so a mismatch or an
    // unreadable estimate is reported before the output directory is made and before the long
    // batch.
    checkPolicySolver(policies, record);
    const DenseMatrix covariance = readEstimatesCovariance(record.dir, record.names);
    // The files it will write and own, checked before any run.
    createDirectories(options.output);
    ToolResults out(counterfactualResultsPlan(record, policies, runner.momentNames(), options.output));
    CounterfactualRun run;
    run.threads = options.threads;
    // The step and the smallest cell come from the estimation's configuration, so the effects
    // follow the same settings as the estimates; the kind of error, the draws and the seed come
    // from the policy file.
    run.jacobianStep = record.config.jacobianStep;
    run.errors = policies.errors;
    run.draws = policies.draws;
    run.seed = policies.seed;
    run.minCell = record.config.minCell;
    run.batch = options.batch;
    run.progress = options.progress;
    const CounterfactualResult r =
        runCounterfactual(runner, record.names, record.estimate, covariance, policies.policies, run);
    out.write("effects.csv", effectsCsv(r.effects));
    for (const Policy& p : policies.policies) {
        // The values are NaN for moments without an effect, and for a policy with no effects at
        // all both vectors hold nothing else.
        const auto [base, alt] = plottedValues(r, p.name);
        for (const MomentPlot& plot : policyPlots(p.name, r.moments, base, alt)) out.write(plot.file, plot.svg);
    }
    if (options.manifest) {
        // The caller's manifest is const, so a copy is completed, after the batch, with the finish
        // time and a zero exit status. Without a manifest in the options none is written.
        Manifest m = *options.manifest;
        m.finished = utcTimestamp();
        m.exitStatus = 0;
        out.write(kManifestFile, manifestJson(m));
    }
    // Comes after the last write, so that effects, plots and manifest belong to one commit. An
    // exception earlier in the command leaves before this call.
    out.commit();
    return r;
}

}  // namespace kestrune::estimate
