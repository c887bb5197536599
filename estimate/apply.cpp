/*
 * Rebuilds the inputs an estimation ran on, puts its estimates into them and writes them with a
 * manifest. The inputs are read again from the place the estimation's configuration names, changed
 * in memory, then staged and committed in one step. The extension of the output name chooses
 * between one TOML file and an input directory, and the same test serves the plan of names and the
 * writing, so the two agree.
 */
#include "estimate/apply.h"

#include <algorithm>
#include <filesystem>
#include <toml++/toml.h>

#include "base/errors.h"
#include "base/paths.h"
#include "base/version.h"
#include "formats/matrix_file.h"
#include "formats/sha256.h"
#include "formats/text_writer.h"
#include "estimate/runner_parameters.h"
#include "shell/model_registry.h"

namespace kestrune::estimate {

namespace fs = std::filesystem;

namespace {

// The comparison is case-sensitive: "best.TOML" counts as a directory name.
bool isToml(const std::string& path) { return fs::path(path).extension() == ".toml"; }

inputs::InputSet baseInputSet(const EstimationConfig& config) {
    if (!fs::is_directory(config.inputs)) return inputs::readInputs(knownModels(), config.inputs);
    const ModelDescription& model = modelDescription(config.program);
    // Called before the matrices are loaded, so a refusal comes before that work.
    refuseOtherInputSet(knownModels(), config.inputs, model);
    inputs::InputSet set;
    set.program = config.program;
    for (const InputFileDescription& f : model.inputs)
        set.files.push_back({f.file, loadMatrix(joinPath(config.inputs, f.file))});
    return set;
}

// Where the named inputs at the estimate find each coefficient and sample
// file: where the estimation's inputs have it, as an absolute path; "" (the
// matrix inline) where its TOML holds it inline.
std::function<std::string(const InputFileDescription&)> filePaths(const EstimationConfig& config) {
    if (fs::is_directory(config.inputs))
        return [dir = absolutePath(config.inputs)](const InputFileDescription& f) { return joinPath(dir, f.file); };
    const toml::table table = toml::parse_file(config.inputs);
    // Relative paths in the TOML are taken from the TOML's own directory, not the working
    // directory: "../c/x.fmt" in /a/b/in.toml becomes /a/c/x.fmt. An absolute path replaces the
    // base.
    const fs::path base = fs::path(absolutePath(config.inputs)).parent_path();
    // The table and base are captured by copy, because the returned function outlives this call.
    return [table, base](const InputFileDescription& f) -> std::string {
        const char* group = f.group == InputGroup::sample ? "sample" : "coefficients";
        const auto* value = table[group][stemOf(f.file)].as_string();
        if (!value) return "";
        return (base / value->get()).lexically_normal().string();
    };
}

// Only the last extension goes: "out/a.b.toml" gives "a.b.manifest.json".
std::string manifestNameOf(const std::string& toml) {
    const OutputPath p = splitOutputPath(toml);
    return fs::path(p.name).stem().string() + ".manifest.json";
}

}  // namespace

inputs::InputSet inputSetAt(const EstimationRecord& record) {
    inputs::InputSet set = baseInputSet(record.config);
    for (std::size_t k = 0; k < record.names.size(); ++k) {
        const auto slot = parameterSlot(record.config.program, record.names[k]);
        if (!slot)
            throw InputError(joinPath(record.dir, "estimates.csv") + ": \"" + record.names[k] +
                             "\" is no real-valued parameter of " + record.config.program);
        bool found = false;
        // The size test guards the index: a matrix of 5 elements has no slot 5. A parameter
        // without a place is an error below, since its base value would otherwise pass for the
        // estimate.
        for (inputs::InputFile& f : set.files)
            if (f.name == slot->file && f.matrix.data.size() > slot->element) {
                f.matrix.data[slot->element] = record.estimate[k];
                found = true;
            }
        if (!found) throw InputError(record.config.inputs + ": holds no " + slot->file + " element for " + record.names[k]);
    }
    return set;
}

// The finish time and exit status are left for applyEstimate, which fills them in its own copy.
Manifest applyManifest(const EstimationRecord& record, const std::string& out, const std::string& started,
                       const std::vector<std::string>& arguments) {
    Manifest m;
    m.started = started;
    m.program = "kestrune-estimate";
    m.version = version();
    m.solver = record.config.solver;
    m.options = {{"command", std::string("apply")},
                 {"estimation", absolutePath(record.dir)},
                 {"program", record.config.program},
                 {"output", absolutePath(out)}};
    m.arguments = arguments;
    m.inputDir = absolutePath(record.dir);
    m.inputs = digestFiles(record.dir, {kManifestFile, "estimates.csv"});
    return m;
}

ToolResultsPlan applyResultsPlan(const EstimationRecord& record, const std::string& out) {
    ToolResultsPlan plan;
    if (isToml(out)) {
        const OutputPath p = splitOutputPath(out);
        plan.dir = p.dir.empty() ? "." : p.dir;
        plan.names = {p.name, manifestNameOf(out)};
    } else {
        // An input directory holds one input set: another program's files
        // left there would make it two.
        plan.dir = out;
        // Programs can share input file names, so a name is added to the plan once.
        for (const ModelDescription* model : knownModels())
            for (const std::string& name : inputFileNames(*model))
                if (std::find(plan.names.begin(), plan.names.end(), name) == plan.names.end())
                    plan.names.push_back(name);
        plan.names.push_back(kManifestFile);
    }
    plan.inputs = recordFiles(record);
    plan.inputsWhat = "a file of the estimation";
    return plan;
}

void applyEstimate(const EstimationRecord& record, const std::string& out, const Manifest& manifest) {
    // Built before the output directory is created, so a bad parameter name or missing element
    // throws with nothing made on disk.
    const inputs::InputSet set = inputSetAt(record);
    if (!isToml(out)) createDirectories(out);
    ToolResults results(applyResultsPlan(record, out));
    Manifest m = manifest;
    m.finished = utcTimestamp();
    m.exitStatus = 0;
    const ToolResultsPlan& plan = results.plan();
    if (isToml(out)) {
        // The indices follow the order applyResultsPlan gives the names: the TOML first, its
        // manifest second.
        results.write(plan.names[0], inputs::describeInputSet(knownModels(), set, filePaths(record.config)));
        results.write(plan.names[1], manifestJson(m));
    } else {
        inputs::stageInputs(results.stage(), set, out);
        results.write(kManifestFile, manifestJson(m));
    }
    results.commit();
}

}  // namespace kestrune::estimate
