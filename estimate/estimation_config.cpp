#include "estimate/estimation_config.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <toml++/toml.h>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/named_inputs.h"
#include "formats/regular_file.h"
#include "shell/program_registry.h"

namespace kestrune::estimate {

namespace {

namespace fs = std::filesystem;

class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void fail(const std::string& key, const toml::node* n, const std::string& what) const {
        std::string line;
        if (n && n->source().begin.line > 0) line = " (line " + std::to_string(n->source().begin.line) + ")";
        throw InputError(file_ + ": '" + key + "'" + line + " " + what);
    }

    void knownKeys(const toml::table& t, const std::string& prefix, const std::set<std::string>& known) const {
        for (const auto& [key, node] : t) {
            const std::string k(key.str());
            if (!known.count(k)) {
                std::string list;
                for (const std::string& s : known) list += (list.empty() ? "" : ", ") + s;
                fail(prefix + k, &node, "is not a key of an estimation (known here: " + list + ")");
            }
        }
    }

    std::string string(const toml::table& t, const std::string& prefix, const char* key, bool required,
                       const std::string& fallback = "") const {
        const toml::node* n = t.get(key);
        if (!n) {
            if (required) fail(prefix + key, nullptr, "is missing");
            return fallback;
        }
        const auto* s = n->as_string();
        if (!s) fail(prefix + key, n, "must be a string");
        if (s->get().empty()) fail(prefix + key, n, "is empty");
        return s->get();
    }

    long long integer(const toml::table& t, const std::string& prefix, const char* key, long long fallback,
                      long long lowest, long long highest) const {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        const auto* i = n->as_integer();
        if (!i) fail(prefix + key, n, "must be a whole number");
        const long long v = i->get();
        if (v < lowest || v > highest)
            fail(prefix + key, n,
                 "is " + std::to_string(v) + "; it must be " + std::to_string(lowest) + " to " +
                     std::to_string(highest));
        return v;
    }

    // A finite number (an integer is taken as one); `present` says whether it was there.
    double number(const toml::table& t, const std::string& prefix, const char* key, bool required,
                  double fallback, bool* present = nullptr) const {
        const toml::node* n = t.get(key);
        if (present) *present = n != nullptr;
        if (!n) {
            if (required) fail(prefix + key, nullptr, "is missing");
            return fallback;
        }
        double v;
        if (const auto* d = n->as_floating_point())
            v = d->get();
        else if (const auto* i = n->as_integer())
            v = static_cast<double>(i->get());
        else
            fail(prefix + key, n, "must be a number");
        if (!std::isfinite(v)) fail(prefix + key, n, "must be finite");
        return v;
    }

    const std::string& file() const { return file_; }

private:
    std::string file_;
};

std::string resolve(const fs::path& base, const std::string& p) {
    if (p.empty()) return p;
    const fs::path path(p);
    return (path.is_absolute() ? path : base / path).lexically_normal().string();
}

Algorithm algorithmOf(const Reader& r, const toml::table& t) {
    const std::string a = r.string(t, "optimizer.", "algorithm", false, "bobyqa");
    if (a == "bobyqa") return Algorithm::bobyqa;
    if (a == "neldermead") return Algorithm::neldermead;
    if (a == "sbplx") return Algorithm::sbplx;
    r.fail("optimizer.algorithm", t.get("algorithm"), "is '" + a + "'; it must be bobyqa, neldermead or sbplx");
}

std::vector<std::pair<int, int>> cohortsOf(const Reader& r, const toml::table& doc) {
    std::vector<std::pair<int, int>> cohorts;
    const toml::node* n = doc.get("cohorts");
    if (!n) return cohorts;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) r.fail("cohorts", n, "must be a list of age bands [from, to]");
    for (const toml::node& band : *list) {
        const toml::array* pair = band.as_array();
        if (!pair || pair->size() != 2 || !(*pair)[0].as_integer() || !(*pair)[1].as_integer())
            r.fail("cohorts", &band, "must hold age bands of two whole numbers [from, to]");
        const int from = static_cast<int>((*pair)[0].as_integer()->get());
        const int to = static_cast<int>((*pair)[1].as_integer()->get());
        if (from > to) r.fail("cohorts", &band, "holds the band [" + std::to_string(from) + ", " +
                                                    std::to_string(to) + "], whose ages are reversed");
        if (!cohorts.empty() && from <= cohorts.back().second)
            r.fail("cohorts", &band, "bands must be in increasing order and must not overlap");
        cohorts.emplace_back(from, to);
    }
    return cohorts;
}

ParameterSpec parameterOf(const Reader& r, const toml::node& node, std::size_t i) {
    const std::string prefix = "parameter[" + std::to_string(i + 1) + "].";
    const toml::table* t = node.as_table();
    if (!t) r.fail("parameter", &node, "must be [[parameter]] tables");
    r.knownKeys(*t, prefix, {"name", "start", "lower", "upper"});
    ParameterSpec p;
    p.name = r.string(*t, prefix, "name", true);
    p.start = r.number(*t, prefix, "start", false, 0, &p.hasStart);
    p.lower = r.number(*t, prefix, "lower", true, 0);
    p.upper = r.number(*t, prefix, "upper", true, 0);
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
    toml::table doc;
    std::error_code ec;
    if (!fs::exists(path, ec)) throw InputError(path + ": cannot open file");
    const std::string text = readRegularFile(path, "TOML file", inputs::kMaxTomlBytes);
    try {
        doc = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        const auto line = e.source().begin.line;
        throw InputError(path + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") +
                         std::string(e.description()));
    }
    r.knownKeys(doc, "", {"program", "inputs", "solver", "threads", "data", "weights", "output", "min_cell",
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
    if (!parseSolverName(c.solver, solverKind))
        r.fail("solver", doc.get("solver"), "is '" + c.solver + "'; it must be " + solverNameList("'"));
    c.threads = static_cast<int>(r.integer(doc, "", "threads", 0, 0, 4096));
    c.data = resolve(base, r.string(doc, "", "data", false));
    c.weights = resolve(base, r.string(doc, "", "weights", false));
    c.output = resolve(base, r.string(doc, "", "output", false, "estimate"));
    c.minCell = r.integer(doc, "", "min_cell", 0, 0, 1LL << 50);
    c.dataPeople = r.integer(doc, "", "data_people", 0, 1, 1LL << 50);
    c.jacobianStep = r.number(doc, "", "jacobian_step", false, 0.01);
    if (!(c.jacobianStep > 0 && c.jacobianStep < 1))
        r.fail("jacobian_step", doc.get("jacobian_step"), "must be above 0 and below 1 (a relative step)");
    c.groups.incomeGroups = static_cast<int>(r.integer(doc, "", "income_groups", 3, 3, 5));
    if (c.groups.incomeGroups != 3 && c.groups.incomeGroups != 5)
        r.fail("income_groups", doc.get("income_groups"), "must be 3 (terciles) or 5 (quintiles)");
    c.groups.cohorts = cohortsOf(r, doc);

    const toml::node* params = doc.get("parameter");
    const toml::array* list = params ? params->as_array() : nullptr;
    if (params && (!list || list->empty())) r.fail("parameter", params, "must be [[parameter]] tables");
    std::set<std::string> seen;
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        c.parameters.push_back(parameterOf(r, (*list)[i], i));
        if (!seen.insert(c.parameters.back().name).second)
            r.fail("parameter[" + std::to_string(i + 1) + "].name", (*list)[i].as_table()->get("name"),
                   "repeats the parameter '" + c.parameters.back().name + "'");
    }

    if (const toml::node* opt = doc.get("optimizer")) {
        const toml::table* t = opt->as_table();
        if (!t) r.fail("optimizer", opt, "must be a table [optimizer]");
        r.knownKeys(*t, "optimizer.", {"algorithm", "max_evaluations", "xtol_rel", "starts", "gauss_newton"});
        c.optimiser.algorithm = algorithmOf(r, *t);
        c.optimiser.maxEvaluations = static_cast<int>(r.integer(*t, "optimizer.", "max_evaluations", 300, 1, 1000000));
        c.optimiser.xtolRel = r.number(*t, "optimizer.", "xtol_rel", false, 1e-5);
        if (!(c.optimiser.xtolRel > 0)) r.fail("optimizer.xtol_rel", t->get("xtol_rel"), "must be above 0");
        c.starts = static_cast<int>(r.integer(*t, "optimizer.", "starts", 1, 1, 100000));
        c.gaussNewton = static_cast<int>(r.integer(*t, "optimizer.", "gauss_newton", 0, 0, 10000));
    }
    return c;
}

}  // namespace kestrune::estimate
