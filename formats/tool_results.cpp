/*
 * Guards and stages the results of one tool run. The constructor refuses any clash between outputs
 * and inputs before it tells the stage which names and families it owns; write then stages whole
 * files, and commit hands over to the stage. The plan is kept for the object's lifetime because
 * every later check reads its directory and inputs.
 */
#include "formats/tool_results.h"

#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "base/paths.h"
#include "formats/same_file.h"

namespace kestrune {

namespace {

bool owns(const ToolResultsPlan& plan, const std::string& name) {
    for (const std::string& n : plan.names)
        if (n == name) return true;
    for (const NameFamily& f : plan.families)
        if (f.holds(name)) return true;
    return false;
}

}  // namespace

ToolResults::ToolResults(ToolResultsPlan plan) : plan_(std::move(plan)) {
    stage_ = std::make_unique<OutputStage>(StageOptions{.sync = plan_.sync, .afterFirstRename = {}});
    stage_->addDirectory(plan_.dir, plan_.names);
    for (const std::string& name : plan_.names) check(name);
    // An input in this directory under a name of a family would be removed
    // by the commit as an earlier result.
    for (const std::string& input : plan_.inputs) {
        // An input is tried under the name given and under the name it resolves to, since a link
        // and its target can be named differently and either may be an owned name. If resolving
        // fails, the given path is tried twice.
        const std::filesystem::path p(input);
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
        for (const std::filesystem::path& form : {p, ec ? p : target}) {
            const std::string name = form.filename().string();
            if (!name.empty() && owns(plan_, name) && replacesInput(joinPath(plan_.dir, name), input))
                throw FileError(joinPath(plan_.dir, name), "is " + plan_.inputsWhat + " (" + input +
                                                               "); an output must not replace an input");
        }
    }
    // Ownership comes after all the checks, so a refused plan never marks files for removal.
    stage_->own(plan_.dir, plan_.names);
    for (const NameFamily& f : plan_.families) stage_->ownFamily(plan_.dir, f);
}

ToolResultsPlan ToolResults::forFile(const std::string& path, std::vector<std::string> inputs, std::string inputsWhat,
                                     bool sync) {
    // This only fills in a plan; the inputs are compared with the output when a ToolResults is
    // constructed from it.
    const OutputPath out = splitOutputPath(path);
    ToolResultsPlan plan;
    plan.dir = out.dir;
    plan.names = {out.name};
    plan.inputs = std::move(inputs);
    plan.inputsWhat = std::move(inputsWhat);
    plan.sync = sync;
    return plan;
}

void ToolResults::check(const std::string& name) const {
    refuseOutputOverInputs(joinPath(plan_.dir, name), plan_.inputs, plan_.inputsWhat.c_str());
}

void ToolResults::write(const std::string& name, std::string_view bytes) {
    // The name may be a family member, which the constructor's loop over fixed names did not
    // check.
    check(name);
    if (std::find(plan_.names.begin(), plan_.names.end(), name) == plan_.names.end())
        stage_->addDirectory(plan_.dir, {name});  // a name of a family: nothing but a file may stand there
    StagedFile& f = stage_->create(plan_.dir, name);
    f.write(bytes.data(), bytes.size());
    f.finish();
}

CommitTimes ToolResults::commit() { return stage_->commit(); }

}  // namespace kestrune
