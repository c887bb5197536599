/*
 * Turns a survey table of person-years into data moments with bootstrap variances and, on request,
 * into a sample written as a full input set for the program. The config names the table's columns,
 * personYearTable parses them into one vector a column, personYears turns these into a panel, and
 * panelMoments computes the moments and keeps the families whose columns are mapped.
 * dataMomentsCommand runs the steps in order. It stages the sample before the bootstrap but
 * commits it only after the moments are computed.
 */
#include "estimate/panel_moments.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "base/errors.h"
#include "shell/program_registry.h"
#include "driver/manifest.h"
#include "driver/panel_sample.h"
#include "formats/matrix_file.h"
#include "formats/whole_number.h"
#include "estimate/estimation_manifest.h"
#include "estimate/program_runner.h"
#include "estimate/simulate_moments.h"
#include "estimate/toml_reader.h"

namespace kestrune::estimate {

namespace {

// A field as a number: empty is NaN (not observed); false for anything else
// that is not a decimal number ("nan" too: a survey's missing value is empty).
bool fieldNumber(const std::string& field, double& v) {
    return csvNumberField(field, v, true) && (field.empty() || !std::isnan(v));
}

// The program's sample of the panel's people, written as a whole input set
// into one directory: the rest of the set read first, the directory made and
// checked only once the sample is made.
class SampleOutput {
public:
    SampleOutput(const PanelMomentsConfig& config, std::vector<std::string> read)
        : program_(programEntry(config.program)), read_(std::move(read)) {
        // Checked before anything is loaded, because `inputs` is optional in the config and needed
        // only for a sample.
        if (config.inputs.empty())
            throw InputError(config.file + ": --sample needs the key inputs, the named-input TOML file or input "
                                           "directory that the rest of the program's input set comes from");
        // Adds the input set's own files to the config and table paths already in read_, so that
        // stage can refuse an output that would replace one of them.
        for (const std::string& f : inputSetFiles(config.program, config.inputs, false)) read_.push_back(f);
        read_.push_back(absolutePath(config.inputs));
        inputs_ = loadBaseInputs(program_, config.inputs);
    }

    // What the input set fixes of the sample: the model's ages and the seed.
    PanelSampleShape shape(const PanelMomentsConfig& config, int firstRow) {
        // Finds the key's file and index in the program's description and reads that element of
        // the loaded inputs as a whole number.
        const auto element = [&](std::string_view key) {
            const ElementPlace place = findElement(program_.description, key);
            return wholeElement(*program_.inputMatrix(inputs_, place.file->file), config.inputs, place.index,
                                place.element->readAs);
        };
        const int ageMin = element("ageMin");
        // The last age is inclusive: ageMin 70 with 20 periods gives 89.
        return {firstRow, ageMin, ageMin + element("numPeriods") - 1, config.bootstrap.seed};
    }

    // Places the sample in the input set, checks it as the program does and
    // stages every file for dir, checked to replace no file read.
    void stage(const PanelSample& sample, const std::string& dir) {
        // The sample must be in place before checkInputs, which looks at the complete set. An
        // exception from the check is passed on as an InputError that names the directory.
        program_.placePanelSample(inputs_, sample);
        try {
            program_.checkInputs(inputs_);
        } catch (const std::exception& e) {
            throw InputError(dir + ": the panel's sample is not an input set of " + program_.name() + ": " +
                             e.what());
        }
        std::error_code ec;
        if (!std::filesystem::exists(dir, ec)) createDirectories(dir);
        out_ = std::make_unique<ToolResults>(ToolResultsPlan{.dir = dir,
                                                             .names = inputFileNames(program_.description),
                                                             .families = {},
                                                             .inputs = read_,
                                                             .inputsWhat = "a file data-moments reads"});
        // Writes every file the description lists, those loaded from the base inputs as well as
        // those the sample changed, so the directory is complete by itself.
        for (const InputFileDescription& f : program_.description.inputs) {
            const Matrix& m = *program_.inputMatrix(inputs_, f.file);
            out_->write(f.file, matrixFileBytes(m.rows, m.cols, m.data.data()));
        }
    }

    // Needs an earlier call of stage, which creates out_.
    void commit() { out_->commit(); }

private:
    const ProgramEntry& program_;
    std::vector<std::string> read_;
    ProgramInputs inputs_;
    std::unique_ptr<ToolResults> out_;
};

}  // namespace

PanelMomentsConfig readPanelMomentsConfig(const std::string& path) {
    const Reader r(path, "a data-moments file");
    const toml::table doc = parseTomlFile(path);
    r.knownKeys(doc, "", {"table", "program", "min_cell", "income_groups", "cohorts", "draws", "seed",
                          "permanent_income", "columns", "inputs"});
    // The table and inputs paths are resolved against the config file's directory, not the working
    // directory.
    const std::filesystem::path base = std::filesystem::path(path).parent_path();
    PanelMomentsConfig c;
    c.file = path;
    c.table = resolve(base, r.string(doc, "", "table", true));
    c.program = r.string(doc, "", "program", true);
    const std::string inputs = r.string(doc, "", "inputs", false);
    if (!inputs.empty()) c.inputs = resolve(base, inputs);
    programMomentFacts(c.program);  // refuses another program
    c.minCell = r.integer(doc, "", "min_cell", 0, 0, 1LL << 50);
    c.groups.incomeGroups = static_cast<int>(r.integer(doc, "", "income_groups", 3, 3, 5));
    // The range 3 to 5 above lets 4 through, so it is refused separately.
    if (c.groups.incomeGroups == 4)
        r.fail("income_groups", doc.get("income_groups"), "must be 3 (terciles) or 5 (quintiles)");
    c.groups.cohorts = cohortsOf(r, doc);
    c.bootstrap.draws = static_cast<int>(r.integer(doc, "", "draws", c.bootstrap.draws, 2, 1000000));
    // The seed is read as a signed number, so the largest accepted value is that of long long, not
    // of the unsigned type it is stored in.
    c.bootstrap.seed = static_cast<std::uint64_t>(
        r.integer(doc, "", "seed", static_cast<long long>(c.bootstrap.seed), 0, std::numeric_limits<long long>::max()));
    const std::string income = r.string(doc, "", "permanent_income", false, "rank");
    if (income != "rank" && income != "level")
        r.fail("permanent_income", doc.get("permanent_income"),
               "is '" + income + "'; it must be \"rank\" (ranks in [0, 1]) or \"level\" (turned into ranks)");
    c.incomeLevels = income == "level";
    const toml::node* columns = doc.get("columns");
    // Null both when the key is missing and when it is not a table; `columns` tells the two apart
    // for the message. The code below dereferences t and so relies on r.fail not returning.
    const toml::table* t = columns ? columns->as_table() : nullptr;
    if (!t) r.fail("columns", columns, columns ? "must be a table" : "is missing (it maps id, age and alive at least)");
    const auto& keys = panelColumnKeys();
    r.knownKeys(*t, "columns.", std::set<std::string>(keys.begin(), keys.end()));
    for (int k = 0; k < kPanelColumns; ++k) {
        const bool required = k == kPanelId || k == kPanelAge || k == kPanelAlive;
        // An optional column that is not given stays an empty string, which personYearTable takes
        // as not mapped.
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
        // The values of an unmapped column stay an empty vector rather than a vector of NaN.
        if (config.columns[k].empty()) continue;
        const int at = csv.column(config.columns[k]);
        if (at < 0)
            throw InputError(csv.file + ": no column '" + config.columns[k] + "' (" + panelColumnKeys()[k] +
                             " in " + config.file + ")");
        t.columnNames[k] = config.columns[k];
        // Ids are kept as text and never parsed, so they need not be numbers.
        if (k == kPanelId) {
            for (const auto& row : csv.rows) t.id.push_back(row[at]);
            continue;
        }
        std::vector<double>& values = t.values[k];
        values.reserve(csv.rows.size());
        for (std::size_t r = 0; r < csv.rows.size(); ++r) {
            double v;
            // An empty field passes as NaN, not observed; anything else must be a number.
            // csv.lines gives the row's line in the source file for the message.
            if (!fieldNumber(csv.rows[r][at], v))
                throw InputError(csv.file + ": line " + std::to_string(csv.lines[r]) + ": column '" +
                                 config.columns[k] + "' (" + panelColumnKeys()[k] + ") holds '" + csv.rows[r][at] +
                                 "', not a number");
            values.push_back(v);
        }
    }
    return t;
}

// Computes the moments and draws for all families first, then copies the mapped families into
// `kept`. Names, values, variances, cells and draw columns are filtered by the same index c, which
// keeps them aligned.
PanelMoments panelMoments(const PersonYears& panel, const kestrune::MomentGroups& groups, long long minCell,
                          const BootstrapSettings& bootstrap) {
    const NamedMoments named = namedMoments(computeMoments(panel.sample, groups));
    const MomentDraws draws = momentBootstrapDraws(panel.sample, groups, bootstrap);
    const std::vector<double> variances = drawVariances(draws);
    PanelMoments out;
    SimulatedMoments kept;
    std::vector<std::size_t> columns;  // of the families kept, into the draws
    // The moments lie family by family with equally many cells each, so with 10 cells family 1
    // takes positions 10 to 19.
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
    // The draws are stored one after another: with 30 moments, column 5 of draw 2 is at 2 * 30 + 5
    // = 65. The copy uses the same layout with the narrower width columns.size().
    for (int b = 0; b < draws.draws; ++b)
        for (std::size_t c : columns)
            kept.draws.values.push_back(draws.values[static_cast<std::size_t>(b) * draws.moments + c]);
    out.data = dataMoments(kept, minCell);
    return out;
}

void dataMomentsCommand(const PanelMomentsConfig& config, const std::string& outCsv, int threads,
                        const std::function<void(const std::string&)>& warn, const std::string& sampleDir) {
    const std::vector<std::string> read = {absolutePath(config.file), absolutePath(config.table)};
    // The output is planned before the table is read, with the files read listed so that the
    // results cannot replace them.
    ToolResults out(dataMomentsPlan(outCsv, read, "a file data-moments reads"));
    std::optional<SampleOutput> sample;
    // Loads the base inputs at once, so a missing or bad `inputs` key ends the command before the
    // table is parsed.
    if (!sampleDir.empty()) sample.emplace(config, read);
    const ProgramMomentFacts facts = programMomentFacts(config.program);
    const PersonYearTable table = personYearTable(readCsvTable(config.table), config);
    const PersonYears panel = personYears(table, facts.wealthName, facts.firstRow);
    // Staged ahead of the bootstrap, so a sample the program refuses stops the run before that
    // work is done.
    if (sample) sample->stage(panelSample(table, panel, sample->shape(config, facts.firstRow)), sampleDir);
    // A copy, since the config is const and the thread count comes from the caller.
    BootstrapSettings bootstrap = config.bootstrap;
    bootstrap.threads = threads;
    const PanelMoments moments = panelMoments(panel, config.groups, config.minCell, bootstrap);
    for (const std::string& n : moments.notes) warn(n);
    for (const std::string& w : moments.data.warnings) warn(w);
    // Reached only if the moments were computed without an exception; until then the sample's
    // files are staged but not committed.
    if (sample) sample->commit();
    writeDataMoments(out, moments.data);
}

}  // namespace kestrune::estimate
