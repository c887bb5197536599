/*
 * Rebuilds a finished estimation from its output directory and refuses one whose record and
 * present files disagree. readEstimationRecord checks the manifest first, then the digests of the
 * inputs, and only then parses the TOML and reads the estimates. Its result feeds recordFiles and
 * refuseOutputsOverRecord, which belongs before the writing of an output, and its parameter names
 * give the order that readEstimatesCovariance demands of the covariance file. Errors are thrown,
 * so no partly filled record is returned.
 */
#include "estimate/estimation_record.h"

#include <cstdlib>
#include <filesystem>

#include "base/errors.h"
#include "base/paths.h"
#include "driver/manifest.h"
#include "formats/csv_table.h"
#include "formats/json_reader.h"
#include "formats/regular_file.h"
#include "formats/same_file.h"
#include "formats/sha256.h"
#include "estimate/estimation_manifest.h"

namespace kestrune::estimate {

namespace fs = std::filesystem;

namespace {

// 256 times 2^20, that is 268,435,456 bytes: the limit handed to the CSV reader.
constexpr std::uint64_t kMaxResultCsvBytes = std::uint64_t{256} << 20;

// A result file the estimation wrote.
CsvTable resultTable(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw FileError(path, "no such file");
    CsvTableOptions options;
    options.maxBytes = kMaxResultCsvBytes;
    return readCsvTable(path, options);
}

// `emptyIsNaN`: the empty field the writer gives NaN (a covariance the
// inference could not form) is taken as NaN.
double numberField(const std::string& path, long long line, const std::string& field, bool emptyIsNaN) {
    // Set by csvNumberField and read only once that has succeeded. Estimates are read with
    // `emptyIsNaN` false, so an empty one is refused; covariances with true.
    double v;
    if (!csvNumberField(field, v, emptyIsNaN))
        throw FileError(path, "line " + std::to_string(line) + ": \"" + field + "\" is no number");
    return v;
}

// A member of another kind is refused like an absent one: a program given as the number 5 gives
// the same error as no program.
std::string stringMember(const JsonValue& object, const char* name, const std::string& file) {
    const JsonValue* v = object.member(name);
    if (!v || v->kind != JsonValue::Kind::string) throw FileError(file, std::string("holds no \"") + name + "\"");
    return v->text;
}

}  // namespace

EstimationRecord readEstimationRecord(const std::string& dir) {
    EstimationRecord r;
    r.dir = dir;
    const std::string manifestPath = joinPath(dir, kManifestFile);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw FileError(dir, "no such directory (an estimation's results)");
    if (!fs::exists(manifestPath, ec))
        throw FileError(manifestPath, "no such file: the directory holds no finished estimation");
    const JsonValue manifest = readJsonFile(manifestPath);
    if (stringMember(manifest, "program", manifestPath) != "kestrune-estimate")
        throw FileError(manifestPath, "is not the record of an estimation");
    // A manifest with no exit status counts as unfinished, like one with a status other than 0.
    const JsonValue* status = manifest.member("exit_status");
    if (!status || status->kind != JsonValue::Kind::number || status->number != 0)
        throw FileError(manifestPath, "is not the record of a finished estimation (exit_status is not 0)");
    const JsonValue* options = manifest.member("options");
    if (!options) throw FileError(manifestPath, "holds no \"options\"");
    const std::string solver = stringMember(manifest, "solver", manifestPath);
    const std::string file = stringMember(*options, "file", manifestPath);

    // Every input the estimation read, as it read it: a changed file would
    // give another model than the one estimated.
    const JsonValue* inputDir = manifest.member("input_directory");
    const JsonValue* inputs = manifest.member("inputs");
    if (inputDir && inputs && inputDir->kind == JsonValue::Kind::string)
        for (const JsonValue& in : inputs->elements) {
            const std::string name = stringMember(in, "file", manifestPath);
            // Undoes the relative naming of estimationManifest: /a/est and ../data/m.csv give
            // /a/est/../data/m.csv, normalised to /a/data/m.csv.
            const std::string path = (fs::path(inputDir->text) / name).lexically_normal().string();
            if (!fs::exists(path, ec)) throw FileError(path, "no such file (an input of the estimation in " + dir + ")");
            if (sha256File(path) != stringMember(in, "sha256", manifestPath))
                throw FileError(path, "has changed since the estimation in " + dir + " read it");
        }

    // Parsed only after the digests: estimationManifest lists the TOML among the inputs, so an
    // edited one is refused above before its settings are used.
    r.config = readEstimationConfig(file);
    if (r.config.solver != solver)
        throw InputError(file + ": solver is \"" + r.config.solver + "\", the estimation in " + dir + " ran with \"" +
                         solver + "\"");
    const std::string program = stringMember(*options, "program", manifestPath);
    if (r.config.program != program)
        throw InputError(file + ": program is \"" + r.config.program + "\", the estimation in " + dir + " is of \"" +
                         program + "\"");
    // Compared as absolute paths, so an input set moved elsewhere is refused even with equal
    // contents; the evaluation log, in contrast, goes by file names.
    if (absolutePath(r.config.inputs) != stringMember(*options, "inputs", manifestPath))
        throw InputError(file + ": inputs are " + r.config.inputs + ", the estimation in " + dir + " ran on " +
                         stringMember(*options, "inputs", manifestPath));

    const std::string estimates = joinPath(dir, "estimates.csv");
    const CsvTable table = resultTable(estimates);
    // Columns are found by name, so their order is free and further ones are ignored.
    const int nameColumn = table.column("parameter"), valueColumn = table.column("estimate");
    if (nameColumn < 0 || valueColumn < 0)
        throw FileError(estimates, "line " + std::to_string(table.headerLine) +
                                       ": the columns parameter and estimate are missing");
    // Both vectors grow together: index i is the same parameter in names and in estimate.
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        r.names.push_back(table.rows[i][static_cast<std::size_t>(nameColumn)]);
        r.estimate.push_back(
            numberField(estimates, table.lines[i], table.rows[i][static_cast<std::size_t>(valueColumn)], false));
    }
    if (r.names.empty()) throw FileError(estimates, "holds no parameter");
    return r;
}

std::vector<std::string> recordFiles(const EstimationRecord& record) {
    std::vector<std::string> files;
    for (const char* name : {kManifestFile, "estimates.csv", "estimates_cov.csv"})
        files.push_back(joinPath(record.dir, name));
    // The wider list is taken: every regular file of an input directory, also those that are not
    // among the program's named inputs.
    for (const std::string& f : estimationInputFiles(record.config)) files.push_back(f);
    return files;
}

void refuseOutputsOverRecord(const EstimationRecord& record, const std::string& dir,
                             const std::vector<std::string>& outputs) {
    // Gathered once for all outputs; the first clash throws, so call this before any output is
    // opened.
    const std::vector<std::string> files = recordFiles(record);
    for (const std::string& name : outputs)
        refuseOutputOverInputs(joinPath(dir, name), files, "a file of the estimation");
}

DenseMatrix readEstimatesCovariance(const std::string& dir, const std::vector<std::string>& names) {
    const std::string path = joinPath(dir, "estimates_cov.csv");
    const CsvTable table = resultTable(path);
    const int k = static_cast<int>(names.size());
    // For names a and b the file must have the header parameter,a,b and two rows. An exact match
    // is asked because the numbers are placed by position.
    std::vector<std::string> header = {"parameter"};
    header.insert(header.end(), names.begin(), names.end());
    if (table.header != header || static_cast<int>(table.rows.size()) != k)
        throw FileError(path, "is not the covariance of the parameters of estimates.csv (its header and rows name "
                              "parameter and each parameter in their order)");
    DenseMatrix cov(k, k);
    for (int i = 0; i < k; ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        const auto& row = table.rows[r];
        // A row out of order would put its numbers under another parameter.
        if (row[0] != names[r])
            throw FileError(path, "line " + std::to_string(table.lines[r]) + ": the row of " + names[r] + " expected");
        // Column 0 is the row's name, so entry j is in field j + 1; an empty field becomes NaN.
        for (int j = 0; j < k; ++j)
            cov(i, j) = numberField(path, table.lines[r], row[static_cast<std::size_t>(j) + 1], true);
    }
    return cov;
}

}  // namespace kestrune::estimate
