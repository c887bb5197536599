#include "estimate/estimation_record.h"

#include <cstdlib>
#include <filesystem>

#include "base/errors.h"
#include "base/paths.h"
#include "driver/manifest.h"
#include "formats/json_reader.h"
#include "formats/regular_file.h"
#include "formats/same_file.h"
#include "formats/sha256.h"
#include "estimate/estimation_manifest.h"

namespace kestrune::estimate {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxResultCsvBytes = std::uint64_t{256} << 20;

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',') out.emplace_back();
        else if (c != '\r') out.back() += c;
    }
    return out;
}

// The lines of a small CSV file, split into fields; empty lines left out.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw FileError(path, "no such file");
    const std::string text = readRegularFile(path, "CSV file", kMaxResultCsvBytes);
    std::vector<std::vector<std::string>> rows;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        if (!line.empty() && line != "\r") rows.push_back(splitFields(line));
        from = end + 1;
    }
    if (rows.empty()) throw FileError(path, "is empty");
    return rows;
}

double numberField(const std::string& path, std::size_t line, const std::string& field) {
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (field.empty() || end != field.c_str() + field.size())
        throw FileError(path, "line " + std::to_string(line) + ": \"" + field + "\" is no number");
    return v;
}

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
            const std::string path = (fs::path(inputDir->text) / name).lexically_normal().string();
            if (!fs::exists(path, ec)) throw FileError(path, "no such file (an input of the estimation in " + dir + ")");
            if (sha256File(path) != stringMember(in, "sha256", manifestPath))
                throw FileError(path, "has changed since the estimation in " + dir + " read it");
        }

    r.config = readEstimationConfig(file);
    if (r.config.solver != solver)
        throw InputError(file + ": solver is \"" + r.config.solver + "\", the estimation in " + dir + " ran with \"" +
                         solver + "\"");
    const std::string program = stringMember(*options, "program", manifestPath);
    if (r.config.program != program)
        throw InputError(file + ": program is \"" + r.config.program + "\", the estimation in " + dir + " is of \"" +
                         program + "\"");
    if (absolutePath(r.config.inputs) != stringMember(*options, "inputs", manifestPath))
        throw InputError(file + ": inputs are " + r.config.inputs + ", the estimation in " + dir + " ran on " +
                         stringMember(*options, "inputs", manifestPath));

    const std::string estimates = joinPath(dir, "estimates.csv");
    const auto rows = csvRows(estimates);
    std::size_t nameColumn = rows[0].size(), valueColumn = rows[0].size();
    for (std::size_t c = 0; c < rows[0].size(); ++c) {
        if (rows[0][c] == "parameter") nameColumn = c;
        if (rows[0][c] == "estimate") valueColumn = c;
    }
    if (nameColumn == rows[0].size() || valueColumn == rows[0].size())
        throw FileError(estimates, "line 1: the columns parameter and estimate are missing");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].size() != rows[0].size())
            throw FileError(estimates, "line " + std::to_string(i + 1) + ": " + std::to_string(rows[i].size()) +
                                           " fields, the header has " + std::to_string(rows[0].size()));
        r.names.push_back(rows[i][nameColumn]);
        r.estimate.push_back(numberField(estimates, i + 1, rows[i][valueColumn]));
    }
    if (r.names.empty()) throw FileError(estimates, "holds no parameter");
    return r;
}

std::vector<std::string> recordFiles(const EstimationRecord& record) {
    std::vector<std::string> files;
    for (const char* name : {kManifestFile, "estimates.csv", "estimates_cov.csv"})
        files.push_back(joinPath(record.dir, name));
    for (const std::string& f : estimationInputFiles(record.config)) files.push_back(f);
    return files;
}

void refuseOutputsOverRecord(const EstimationRecord& record, const std::string& dir,
                             const std::vector<std::string>& outputs) {
    const std::vector<std::string> files = recordFiles(record);
    for (const std::string& name : outputs)
        refuseOutputOverInputs(joinPath(dir, name), files, "a file of the estimation");
}

DenseMatrix readEstimatesCovariance(const std::string& dir, const std::vector<std::string>& names) {
    const std::string path = joinPath(dir, "estimates_cov.csv");
    const auto rows = csvRows(path);
    const int k = static_cast<int>(names.size());
    std::vector<std::string> header = {"parameter"};
    header.insert(header.end(), names.begin(), names.end());
    if (rows[0] != header || static_cast<int>(rows.size()) != k + 1)
        throw FileError(path, "is not the covariance of the parameters of estimates.csv (its header and rows name "
                              "parameter and each parameter in their order)");
    DenseMatrix cov(k, k);
    for (int i = 0; i < k; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i) + 1];
        if (row.size() != header.size() || row[0] != names[static_cast<std::size_t>(i)])
            throw FileError(path, "line " + std::to_string(i + 2) + ": the row of " +
                                      names[static_cast<std::size_t>(i)] + " expected");
        for (int j = 0; j < k; ++j)
            cov(i, j) = numberField(path, static_cast<std::size_t>(i) + 2, row[static_cast<std::size_t>(j) + 1]);
    }
    return cov;
}

}  // namespace kestrune::estimate
