#include "estimate/apply.h"

#include <filesystem>
#include <toml++/toml.h>

#include "base/errors.h"
#include "base/paths.h"
#include "base/version.h"
#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "formats/sha256.h"
#include "formats/text_writer.h"
#include "estimate/runner_parameters.h"
#include "shell/model_registry.h"

namespace kestrune::estimate {

namespace fs = std::filesystem;

namespace {

bool isToml(const std::string& path) { return fs::path(path).extension() == ".toml"; }

inputs::InputSet baseInputSet(const EstimationConfig& config) {
    if (!fs::is_directory(config.inputs)) return inputs::readInputs(knownModels(), config.inputs);
    const ModelDescription& model = modelDescription(config.program);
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
    const fs::path base = fs::path(absolutePath(config.inputs)).parent_path();
    return [table, base](const InputFileDescription& f) -> std::string {
        const char* group = f.group == InputGroup::sample ? "sample" : "coefficients";
        const auto* value = table[group][stemOf(f.file)].as_string();
        if (!value) return "";
        return (base / value->get()).lexically_normal().string();
    };
}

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
        for (inputs::InputFile& f : set.files)
            if (f.name == slot->file && f.matrix.data.size() > slot->element) {
                f.matrix.data[slot->element] = record.estimate[k];
                found = true;
            }
        if (!found) throw InputError(record.config.inputs + ": holds no " + slot->file + " element for " + record.names[k]);
    }
    return set;
}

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

void applyEstimate(const EstimationRecord& record, const std::string& out, const Manifest& manifest) {
    const inputs::InputSet set = inputSetAt(record);
    Manifest m = manifest;
    m.finished = utcTimestamp();
    m.exitStatus = 0;
    OutputStage stage;
    if (isToml(out)) {
        const std::string text = inputs::describeInputSet(knownModels(), set, filePaths(record.config));
        const OutputPath p = splitOutputPath(out);
        const std::string dir = p.dir.empty() ? "." : p.dir;
        refuseOutputsOverRecord(record, dir, {p.name, manifestNameOf(out)});
        stage.addDirectory(dir, {p.name, manifestNameOf(out)});
        writeTextFile(stage, dir, p.name, text);
        writeTextFile(stage, dir, manifestNameOf(out), manifestJson(m));
    } else {
        std::vector<std::string> names = {kManifestFile};
        for (const inputs::InputFile& f : set.files) names.push_back(f.name);
        refuseOutputsOverRecord(record, out, names);
        createDirectories(out);
        inputs::stageInputs(stage, set, out);
        stage.addDirectory(out, {kManifestFile});
        writeTextFile(stage, out, kManifestFile, manifestJson(m));
    }
    stage.commit();
}

}  // namespace kestrune::estimate
