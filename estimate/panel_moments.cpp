#include "estimate/panel_moments.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "base/errors.h"
#include "shell/program_registry.h"
#include "driver/manifest.h"
#include "estimate/simulate_moments.h"
#include "estimate/toml_reader.h"

namespace kestrune::estimate {

namespace {

// A field as a number: empty is NaN (not observed); false for anything else
// that is not a decimal number ("nan" too: a survey's missing value is empty).
bool fieldNumber(const std::string& field, double& v) {
    return csvNumberField(field, v, true) && (field.empty() || !std::isnan(v));
}

}  // namespace

PanelMomentsConfig readPanelMomentsConfig(const std::string& path) {
    const Reader r(path, "a data-moments file");
    const toml::table doc = parseTomlFile(path);
    r.knownKeys(doc, "", {"table", "program", "min_cell", "income_groups", "cohorts", "draws", "seed",
                          "permanent_income", "columns"});
    const std::filesystem::path base = std::filesystem::path(path).parent_path();
    PanelMomentsConfig c;
    c.file = path;
    c.table = resolve(base, r.string(doc, "", "table", true));
    c.program = r.string(doc, "", "program", true);
    programMomentFacts(c.program);  // refuses another program
    c.minCell = r.integer(doc, "", "min_cell", 0, 0, 1LL << 50);
    c.groups.incomeGroups = static_cast<int>(r.integer(doc, "", "income_groups", 3, 3, 5));
    if (c.groups.incomeGroups == 4)
        r.fail("income_groups", doc.get("income_groups"), "must be 3 (terciles) or 5 (quintiles)");
    c.groups.cohorts = cohortsOf(r, doc);
    c.bootstrap.draws = static_cast<int>(r.integer(doc, "", "draws", c.bootstrap.draws, 2, 1000000));
    c.bootstrap.seed = static_cast<std::uint64_t>(
        r.integer(doc, "", "seed", static_cast<long long>(c.bootstrap.seed), 0, std::numeric_limits<long long>::max()));
    const std::string income = r.string(doc, "", "permanent_income", false, "rank");
    if (income != "rank" && income != "level")
        r.fail("permanent_income", doc.get("permanent_income"),
               "is '" + income + "'; it must be \"rank\" (ranks in [0, 1]) or \"level\" (turned into ranks)");
    c.incomeLevels = income == "level";
    const toml::node* columns = doc.get("columns");
    const toml::table* t = columns ? columns->as_table() : nullptr;
    if (!t) r.fail("columns", columns, columns ? "must be a table" : "is missing (it maps id, age and alive at least)");
    const auto& keys = panelColumnKeys();
    r.knownKeys(*t, "columns.", std::set<std::string>(keys.begin(), keys.end()));
    for (int k = 0; k < kPanelColumns; ++k) {
        const bool required = k == kPanelId || k == kPanelAge || k == kPanelAlive;
        c.columns[k] = r.string(*t, "columns.", keys[k], required);
    }
    return c;
}

ProgramMomentFacts programMomentFacts(const std::string& program) {
    const MomentPanelFiles& files = programEntry(program).momentPanelFiles;
    return {files.wealthName, files.firstRow};
}

PersonYearTable personYearTable(const CsvTable& csv, const PanelMomentsConfig& config) {
    PersonYearTable t;
    t.source = csv.file;
    t.lines = csv.lines;
    t.incomeLevels = config.incomeLevels;
    for (int k = 0; k < kPanelColumns; ++k) {
        if (config.columns[k].empty()) continue;
        const int at = csv.column(config.columns[k]);
        if (at < 0)
            throw InputError(csv.file + ": no column '" + config.columns[k] + "' (" + panelColumnKeys()[k] +
                             " in " + config.file + ")");
        t.columnNames[k] = config.columns[k];
        if (k == kPanelId) {
            for (const auto& row : csv.rows) t.id.push_back(row[at]);
            continue;
        }
        std::vector<double>& values = t.values[k];
        values.reserve(csv.rows.size());
        for (std::size_t r = 0; r < csv.rows.size(); ++r) {
            double v;
            if (!fieldNumber(csv.rows[r][at], v))
                throw InputError(csv.file + ": line " + std::to_string(csv.lines[r]) + ": column '" +
                                 config.columns[k] + "' (" + panelColumnKeys()[k] + ") holds '" + csv.rows[r][at] +
                                 "', not a number");
            values.push_back(v);
        }
    }
    return t;
}

PanelMoments panelMoments(const PersonYears& panel, const kestrune::MomentGroups& groups, long long minCell,
                          const BootstrapSettings& bootstrap) {
    const NamedMoments named = namedMoments(computeMoments(panel.sample, groups));
    const MomentDraws draws = momentBootstrapDraws(panel.sample, groups, bootstrap);
    const std::vector<double> variances = drawVariances(draws);
    PanelMoments out;
    SimulatedMoments kept;
    std::vector<std::size_t> columns;  // of the families kept, into the draws
    const std::size_t cells = named.names.size() / kMomentFamilies;
    for (int f = 0; f < kMomentFamilies; ++f) {
        if (!panel.families[f]) {
            out.notes.push_back(momentFamilyName(static_cast<MomentFamily>(f), panel.sample.wealthName) +
                                ": its column is not mapped; the family is left out");
            continue;
        }
        for (std::size_t c = f * cells; c < (f + 1) * cells; ++c) {
            kept.names.push_back(named.names[c]);
            kept.values.push_back(named.values[c]);
            kept.variances.push_back(variances[c]);
            kept.cells.push_back(named.cells[c]);
            columns.push_back(c);
        }
    }
    kept.draws.draws = draws.draws;
    kept.draws.moments = static_cast<int>(columns.size());
    kept.draws.values.reserve(static_cast<std::size_t>(draws.draws) * columns.size());
    for (int b = 0; b < draws.draws; ++b)
        for (std::size_t c : columns)
            kept.draws.values.push_back(draws.values[static_cast<std::size_t>(b) * draws.moments + c]);
    out.data = dataMoments(kept, minCell);
    return out;
}

void dataMomentsCommand(const PanelMomentsConfig& config, const std::string& outCsv, int threads,
                        const std::function<void(const std::string&)>& warn) {
    ToolResults out(dataMomentsPlan(outCsv, {absolutePath(config.file), absolutePath(config.table)},
                                    "a file data-moments reads"));
    const ProgramMomentFacts facts = programMomentFacts(config.program);
    const PersonYears panel = personYears(personYearTable(readCsvTable(config.table), config), facts.wealthName,
                                          facts.firstRow);
    BootstrapSettings bootstrap = config.bootstrap;
    bootstrap.threads = threads;
    const PanelMoments moments = panelMoments(panel, config.groups, config.minCell, bootstrap);
    for (const std::string& n : moments.notes) warn(n);
    for (const std::string& w : moments.data.warnings) warn(w);
    writeDataMoments(out, moments.data);
}

}  // namespace kestrune::estimate
