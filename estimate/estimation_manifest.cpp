/*
 * Lists the files an estimation depends on and digests them for two uses: the manifest, and the
 * key and value entries that tie an evaluation log to its estimation. Both lists come from
 * inputSetFiles, which expands the input set to absolute paths, and withOwnFiles, which puts the
 * estimation's own files first. The manifest covers every regular file of an input directory, the
 * log entries only the program's named inputs, so a result left there does not cut a log off.
 * Nothing is kept between calls: the digests are those of the files at the call.
 */
#include "estimate/estimation_manifest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <toml++/toml.h>

#include "formats/named_inputs.h"
#include "formats/regular_file.h"
#include "formats/sha256.h"
#include "base/version.h"
#include "shell/model_registry.h"

namespace kestrune::estimate {

namespace fs = std::filesystem;

namespace {

// Every string value of the table, nested tables and arrays too, that names
// an existing regular file from `base`.
void referencedFiles(const toml::node& node, const fs::path& base, std::vector<std::string>& out) {
    if (const auto* t = node.as_table()) {
        for (const auto& [key, value] : *t) referencedFiles(value, base, out);
    } else if (const auto* a = node.as_array()) {
        for (const toml::node& value : *a) referencedFiles(value, base, out);
    } else if (const auto* s = node.as_string()) {
        // An absolute string replaces `base` in this join, so relative and absolute names both
        // work.
        const fs::path p = base / s->get();
        std::error_code ec;
        // Plain text is tried as a path too; with `ec` a string the file system rejects, such as
        // an over-long one, counts as no file instead of throwing.
        if (!s->get().empty() && fs::is_regular_file(p, ec)) {
            const std::string file = absolutePath(p.string());
            // Two keys may name one file, and a TOML may name itself: each path is kept once, at
            // its first place.
            if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
        }
    }
}

}  // namespace

std::vector<std::string> inputSetFiles(const std::string& program, const std::string& set,
                                       bool everyFileOfADirectory) {
    std::vector<std::string> files;
    std::error_code ec;
    if (fs::is_directory(set, ec)) {
        std::vector<std::string> names;
        if (everyFileOfADirectory) {
            // Subdirectories are not entered, and the iterator's order is unspecified: hence the
            // sort below.
            for (const fs::directory_entry& e : fs::directory_iterator(set))
                if (e.is_regular_file()) names.push_back(absolutePath(e.path().string()));
        } else {
            for (const std::string& name : inputFileNames(modelDescription(program)))
                if (fs::is_regular_file(fs::path(set) / name, ec))
                    names.push_back(absolutePath((fs::path(set) / name).string()));
        }
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    } else if (fs::is_regular_file(set, ec)) {
        // Listed before the parse, so the TOML keeps its place even when it cannot be read.
        files.push_back(absolutePath(set));
        try {
            const toml::table table = toml::parse(readRegularFile(set, "TOML file", inputs::kMaxTomlBytes), set);
            referencedFiles(table, fs::path(absolutePath(set)).parent_path(), files);
        } catch (const std::exception&) {
            // The model's loading reports a TOML it cannot read.
        }
    }
    return files;
}

namespace {

std::vector<std::string> modelFiles(const EstimationConfig& config, bool everyFileOfADirectory) {
    return inputSetFiles(config.program, config.inputs, everyFileOfADirectory);
}

std::vector<std::string> withOwnFiles(const EstimationConfig& config, const std::vector<std::string>& model) {
    std::vector<std::string> files = {absolutePath(config.file)};
    if (!config.data.empty()) files.push_back(absolutePath(config.data));
    if (!config.weights.empty()) files.push_back(absolutePath(config.weights));
    if (!config.dataCovariance.empty()) files.push_back(absolutePath(config.dataCovariance));
    files.insert(files.end(), model.begin(), model.end());
    return files;
}

}  // namespace

std::vector<std::string> estimationInputFiles(const EstimationConfig& config) {
    return withOwnFiles(config, modelFiles(config, true));
}

std::vector<std::string> estimationReadFiles(const EstimationConfig& config) {
    return withOwnFiles(config, modelFiles(config, false));
}

// A negative `threads` leaves the configuration's count in force: -1 with 4 in the configuration
// gives 4, while 0 stays 0.
Manifest estimationManifest(const EstimationConfig& config, const std::string& started,
                            const std::vector<std::string>& arguments, int threads, bool resume, bool quiet,
                            int ranks) {
    Manifest m;
    m.started = started;
    m.program = "kestrune-estimate";
    m.version = version();
    m.solver = config.solver;
    // Paths are made absolute because readEstimationRecord opens `file` and compares `inputs` from
    // whatever directory it is run in.
    m.options = {{"file", absolutePath(config.file)},
                 {"program", config.program},
                 {"inputs", absolutePath(config.inputs)},
                 {"data", config.data.empty() ? std::string() : absolutePath(config.data)},
                 {"weights", config.weights.empty() ? std::string() : absolutePath(config.weights)},
                 {"output", absolutePath(config.output)},
                 {"threads", static_cast<long long>(threads >= 0 ? threads : config.threads)},
                 {"resume", resume},
                 {"quiet", quiet}};
    m.arguments = arguments;
    m.threads = threads >= 0 ? threads : config.threads;  // 0: all, made a count when the estimation ends
    m.ranks = ranks;
    // Names relative to the TOML's directory: `sha256sum -c` from there.
    const fs::path base = fs::path(absolutePath(config.file)).parent_path();
    m.inputDir = base.string();
    for (const std::string& f : estimationInputFiles(config)) {
        std::error_code ec;
        if (!fs::exists(f, ec)) continue;  // refused by name when the estimation is planned
        // The relative path is made from the text alone. With base /a/est, /a/data/m.csv becomes
        // ../data/m.csv, which readEstimationRecord joins to the base again.
        m.inputs.push_back({fs::path(f).lexically_relative(base).string(), sha256File(f)});
    }
    return m;
}

}  // namespace kestrune::estimate

namespace kestrune::estimate {

namespace {

// Seventeen significant digits tell any two different finite doubles apart, which matters as log
// entries are compared as text: 0.1 gives 0.10000000000000001. The longest result has 24
// characters, so the buffer holds it.
std::string exactNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// checkConfiguration matches these entries by key and exact text, so a renamed key or a new format
// makes existing logs refuse to resume. Threads, output directory and optimiser settings are no
// entries: a change in them passes that check.
LogConfiguration estimationConfiguration(const EstimationConfig& config) {
    LogConfiguration c = {{"program", config.program}, {"solver", config.solver}};
    const std::string data = config.data.empty() ? "" : absolutePath(config.data);
    const std::string weights = config.weights.empty() ? "" : absolutePath(config.weights);
    const std::string covariance = config.dataCovariance.empty() ? "" : absolutePath(config.dataCovariance);
    const std::string toml = absolutePath(config.file);
    // The model's inputs by name: a set moved to another directory is the same set.
    for (const std::string& f : estimationReadFiles(config)) {
        std::error_code ec;
        // The data, weights and covariance get entries of their own below. The estimation's TOML
        // gets no digest, so an edit to it counts only through the entries made here.
        if (f == toml || f == data || f == weights || f == covariance || !fs::exists(f, ec)) continue;
        c.emplace_back("input " + fs::path(f).filename().string(), sha256File(f));
    }
    c.emplace_back("data", data.empty() ? "none" : sha256File(data));
    c.emplace_back("weights", weights.empty() ? "none" : sha256File(weights));
    // The criterion's weight and moment set depend on these too.
    c.emplace_back("data_covariance", covariance.empty() ? "none" : sha256File(covariance));
    // Indexed by the enumerator's value, so the order must be that of Weighting: twoStep is 4 and
    // gives two-step. A new enumerator needs its name at the same place.
    static constexpr const char* kWeightings[] = {"diagonal", "identity", "optimal", "file", "two-step"};
    c.emplace_back("weighting", kWeightings[static_cast<int>(config.weighting)]);
    c.emplace_back("collinear", config.keepCollinear ? "keep" : "drop");
    c.emplace_back("income_groups", std::to_string(config.groups.incomeGroups));
    std::string cohorts;
    for (const auto& [from, to] : config.groups.cohorts)
        cohorts += (cohorts.empty() ? "" : ",") + std::to_string(from) + "-" + std::to_string(to);
    c.emplace_back("cohorts", cohorts.empty() ? "none" : cohorts);
    // Without a start the entry says base; the number then comes from the model's inputs, whose
    // digests are entries above. Bounds 0 and 1 give: start base, lower 0, upper 1.
    for (const ParameterSpec& p : config.parameters)
        c.emplace_back("parameter " + p.name, "start " + (p.hasStart ? exactNumber(p.start) : std::string("base")) +
                                                  ", lower " + exactNumber(p.lower) + ", upper " +
                                                  exactNumber(p.upper));
    c.emplace_back("jacobian_step", exactNumber(config.jacobianStep));
    return c;
}

}  // namespace kestrune::estimate
