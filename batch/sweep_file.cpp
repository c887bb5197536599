/*
 * Turns the parsed [sweep] table of a runs file into a checked SweepSpec. readSweep takes the
 * plain keys first, then the options, then each parameter table, and measures the grid last. The
 * program has to be settled before the parameters, because their names and kinds are looked up in
 * that program's model description. A range is expanded here into an explicit list, so later steps
 * see only values. Problems go to fail, which must not return: the lines after each check use the
 * pointer that was just tested.
 */
#include "batch/sweep_file.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "batch/toml_fields.h"
#include "formats/toml_keys.h"
#include "formats/whole_number.h"
#include "shell/program_registry.h"

namespace kestrune {

namespace {

using batchfile::fail;
using batchfile::lineOf;
using batchfile::reservedOption;
using batchfile::resolve;

// Gathers the element keys of every input the program's model describes. The one list serves both
// to accept a name and to suggest a near match for a misspelt one.
std::vector<std::string> parameterNames(const std::string& program) {
    std::vector<std::string> names;
    for (const InputFileDescription& v : modelDescription(program).inputs)
        for (const ElementDescription& e : v.elements) names.push_back(e.key);
    return names;
}

// Reads a number: a TOML integer or float.
bool numberOf(const toml::node& n, double& out) {
    // TOML floats include inf and nan, which pass here, so callers test std::isfinite themselves.
    // A node of another type leaves `out` untouched and gives false.
    if (const auto* f = n.as_floating_point()) {
        out = f->get();
        return true;
    }
    if (const auto* i = n.as_integer()) {
        out = static_cast<double>(i->get());
        return true;
    }
    return false;
}

// Labels a table by its place until its name has been read. `p` counts from 0 and the message from
// 1, so the first table is "sweep.parameter 1".
std::string where(std::size_t p) { return "sweep.parameter " + std::to_string(p + 1); }

// Reads one parameter table, given either as a list of values or as from, to and steps, and
// returns it with at least one finite value. `program` must already be a known one, since its
// model supplies the accepted names.
SweptParameter readParameter(const std::string& file, const std::string& program, const toml::node& node,
                             std::size_t p) {
    const toml::table* t = node.as_table();
    if (!t) fail(file, where(p) + lineOf(node) + " is not a table");
    if (const auto refusal = unknownKey(*t, "", where(p), {"name", "values", "from", "to", "steps"}))
        fail(file, *refusal);
    SweptParameter out;
    const toml::node* name = t->get("name");
    if (!name) fail(file, where(p) + lineOf(*t) + " has no 'name'");
    if (!name->as_string()) fail(file, where(p) + ": 'name'" + lineOf(*name) + " must be a string");
    out.name = name->as_string()->get();
    const std::vector<std::string> known = parameterNames(program);
    if (std::find(known.begin(), known.end(), out.name) == known.end()) {
        std::string what = where(p) + ": '" + out.name + "'" + lineOf(*name) + " is no parameter of " + program;
        const std::string guess = didYouMean(out.name, known);
        if (!guess.empty()) what += " (" + guess + ")";
        fail(file, what);
    }
    const std::string named = "sweep.parameter '" + out.name + "'";

    const toml::node* values = t->get("values");
    // One of the three keys is enough to count as a range. A table with only 'from' is then told
    // which key it lacks, rather than that it has no 'values'.
    const bool range = t->get("from") || t->get("to") || t->get("steps");
    if (values && range) fail(file, named + lineOf(*t) + ": give either values or from, to and steps");
    if (values) {
        const toml::array* list = values->as_array();
        if (!list) fail(file, named + ": 'values'" + lineOf(*values) + " must be a list of numbers");
        if (list->empty()) fail(file, named + ": 'values'" + lineOf(*values) + " is empty");
        // The values stay in the order written, unsorted and with repeats kept; that order becomes
        // the order of the grid.
        for (const toml::node& v : *list) {
            double x = 0;
            if (!numberOf(v, x)) fail(file, named + ": 'values'" + lineOf(v) + " must hold numbers only");
            if (!std::isfinite(x)) fail(file, named + ": 'values'" + lineOf(v) + " must hold finite numbers");
            out.values.push_back(x);
        }
        return out;
    }
    if (!range) fail(file, named + lineOf(*t) + " has no 'values' (or 'from', 'to' and 'steps')");
    double from = 0, to = 0;
    // Each key is paired with a pointer to its variable, so both ends go through the same checks.
    // Nothing requires from < to: a range from 10 to 0 simply gives descending values.
    for (const auto& [key, target] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
        const toml::node* n = t->get(key);
        if (!n) fail(file, named + lineOf(*t) + " has no '" + key + "'");
        // numberOf has to come first, as it fills *target before std::isfinite looks at it.
        if (!numberOf(*n, *target) || !std::isfinite(*target))
            fail(file, named + ": '" + key + "'" + lineOf(*n) + " must be a finite number");
    }
    const toml::node* steps = t->get("steps");
    if (!steps) fail(file, named + lineOf(*t) + " has no 'steps'");
    if (!steps->as_integer()) fail(file, named + ": 'steps'" + lineOf(*steps) + " must be a whole number");
    const long long n = steps->as_integer()->get();
    // At least one step also keeps the division by n below away from zero.
    if (n < 1) fail(file, named + ": 'steps'" + lineOf(*steps) + " is " + std::to_string(n) + "; it must be 1 or more");
    // The bound belongs before the loop, because the grid's size is checked only after every list
    // has been built in memory.
    if (n > 100000) fail(file, named + ": 'steps'" + lineOf(*steps) + " is " + std::to_string(n) + "; at most 100000");
    // steps + 1 values from `from` to `to` exactly.
    for (long long k = 0; k < n; ++k) out.values.push_back(from + (to - from) * static_cast<double>(k) / static_cast<double>(n));
    // The end is added as given instead of being computed, so rounding cannot shift it. From 0 to
    // 1 in 4 steps, the loop gives 0, 0.25, 0.5 and 0.75, and this line adds 1.
    out.values.push_back(to);
    return out;
}

// A size, age or switch the program reads as floor(v + 0.0001): a value off
// a whole number would run as another point than the tables label it.
void refuseOffWholeValues(const std::string& file, const std::string& program, const SweptParameter& parameter,
                          const toml::node& node) {
    // Elements of other kinds may hold fractions and are left alone, as is a name the lookup finds
    // no element for.
    const ElementPlace place = findElement(modelDescription(program), parameter.name);
    if (!place.element ||
        (place.element->kind != ElementKind::whole && place.element->kind != ElementKind::wholeNonNegative))
        return;
    // This covers computed values as well as listed ones: 20 to 30 in 4 steps yields 22.5, which
    // would be read as 22, so the sweep is refused.
    for (double v : parameter.values)
        if (v != storedWhole(v))
            fail(file, "sweep.parameter '" + parameter.name + "'" + lineOf(node) + ": value " + shortNumber(v) +
                           " is not a whole number; the program would read it as " + shortNumber(storedWhole(v)) +
                           " and the tables would label the point " + shortNumber(v));
}

}  // namespace

// Checks run in a fixed order and the first problem ends the reading, so a returned spec has
// passed all of them. `base` is the directory that the inputs and output paths are resolved
// against.
SweepSpec readSweep(const std::string& file, const toml::node& node, const std::filesystem::path& base) {
    const toml::table* t = node.as_table();
    if (!t) fail(file, "'sweep'" + lineOf(node) + " must be a table ([sweep])");
    if (const auto refusal =
            unknownKey(*t, "", "[sweep]", {"program", "inputs", "output", "rule_text", "options", "parameter"}))
        fail(file, *refusal);
    // Fetches a required string key, refusing it when it is missing, of another type or empty. The
    // program, inputs and output keys all go through it.
    auto text = [&](const char* key) {
        const toml::node* n = t->get(key);
        if (!n) fail(file, std::string("sweep") + lineOf(*t) + " has no '" + key + "'");
        const auto* s = n->as_string();
        if (!s) fail(file, std::string("sweep: '") + key + "'" + lineOf(*n) + " must be a string");
        if (s->get().empty()) fail(file, std::string("sweep: '") + key + "'" + lineOf(*n) + " is empty");
        return s->get();
    };
    SweepSpec s;
    s.program = text("program");
    // Must precede the parameter loop, which asks for this program's model description.
    if (!findProgram(s.program))
        fail(file, "sweep: program '" + s.program + "'" + lineOf(*t->get("program")) + " is " +
                       neitherProgram(knownModels()));
    s.inputs = text("inputs");
    s.output = text("output");
    // Both forms are kept: the text as written in the table and the path resolved from it.
    s.inputsPath = resolve(base, s.inputs);
    s.outputPath = resolve(base, s.output);
    // Optional: without the key, the default in SweepSpec stands.
    if (const toml::node* r = t->get("rule_text")) {
        if (!r->as_boolean()) fail(file, "sweep: 'rule_text'" + lineOf(*r) + " must be true or false");
        s.ruleText = r->as_boolean()->get();
    }
    if (const toml::node* opts = t->get("options")) {
        const toml::array* list = opts->as_array();
        if (!list) fail(file, "sweep: 'options'" + lineOf(*opts) + " must be a list of strings");
        for (const toml::node& o : *list) {
            const auto* str = o.as_string();
            if (!str) fail(file, "sweep: 'options'" + lineOf(o) + " must hold strings only");
            const std::string& v = str->get();
            // The rfind at position 0 is a prefix test, so "--rule-text=yes" is caught along with
            // the bare option. The rule text has its own key, and an option here could contradict
            // it.
            if (reservedOption(v) || v == "--rule-text" || v.rfind("--rule-text=", 0) == 0)
                fail(file, "sweep: option '" + v + "'" + lineOf(o) +
                               " is not allowed (inputs, output and rule_text are keys of the sweep; --help and "
                               "--version end the program)");
            s.options.push_back(v);
        }
    }
    const toml::node* params = t->get("parameter");
    if (!params) fail(file, "sweep" + lineOf(*t) + " has no [[sweep.parameter]] table");
    // Double brackets make a TOML array of tables. A single [sweep.parameter] parses as a plain
    // table, so as_array gives null and the message below shows the form wanted.
    const toml::array* list = params->as_array();
    if (!list) fail(file, "sweep: 'parameter'" + lineOf(*params) + " must be a list of [[sweep.parameter]] tables");
    if (list->empty()) fail(file, "sweep" + lineOf(*t) + " has no [[sweep.parameter]] table");
    std::set<std::string> seen;
    for (std::size_t p = 0; p < list->size(); ++p) {
        SweptParameter parameter = readParameter(file, s.program, (*list)[p], p);
        refuseOffWholeValues(file, s.program, parameter, (*list)[p]);
        // insert reports false for a name already in the set. Two tables for one parameter would
        // both set the same element, leaving one of them without effect on the run.
        if (!seen.insert(parameter.name).second)
            fail(file, "sweep.parameter '" + parameter.name + "'" + lineOf((*list)[p]) + " is swept twice");
        s.parameters.push_back(std::move(parameter));
    }
    // The grid's size, refused before anything is written when no batch could
    // run it (or the count would overflow).
    std::size_t points = 1;
    // Spells out the lengths for the message, such as "40 x 30", even when the count itself has
    // been cut short.
    std::string product;
    for (const SweptParameter& p : s.parameters) {
        product += (product.empty() ? "" : " x ") + std::to_string(p.values.size());
        // Dividing the limit avoids a multiplication that could overflow; no list is empty, so the
        // divisor is at least 1. Were the limit 1000, lists of 40 and 30 would compare 40 with
        // 1000 / 30 = 33 and settle at 1001. Once past the limit the count stays there, whatever
        // lengths follow.
        points = points > kMaxSweepPoints / p.values.size() ? kMaxSweepPoints + 1 : points * p.values.size();
    }
    if (points > kMaxSweepPoints)
        fail(file, "sweep" + lineOf(*t) + ": the grid holds " + product + " points, more than the " +
                       std::to_string(kMaxSweepPoints) + " a sweep may run");
    return s;
}

}  // namespace kestrune
