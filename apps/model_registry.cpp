/*
 * Tells the two programs apart, by name or by the files a directory holds. Everything works from
 * one fixed table of model descriptions. The lookups of an input set and of a finished run share
 * one search that differs only in the marker file it tests, and they throw unless exactly one
 * model matches. The refusal of another program's input set compares the input lists of both
 * models to say which files give it away.
 */
#include "apps/model_registry.h"

#include <filesystem>

#include "common/errors.h"
#include "common/run_frame.h"
#include "kestrune20/description.h"
#include "kestrune45/description.h"

namespace kestrune {

namespace {

// The order is that of knownModels() and of the names in messages; ownerBy and neitherProgram
// index entries 0 and 1 directly, so both must exist.
constexpr const ModelDescription* kModels[] = {&kestrune45::described::kDescription,
                                               &kestrune20::described::kDescription};

// With the error_code overload, a path that cannot be examined counts as absent instead of
// throwing a filesystem exception.
bool present(const std::string& dir, const char* file) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(joinPath(dir, file)), ec);
}

// The one model whose marker (input file or panel) dir holds; FileError
// "holds <what> of both programs (A and B)" or "holds no <set> (neither A nor B)".
const ModelDescription& ownerBy(const std::string& dir, const char* ModelDescription::*marker, const char* both,
                                const char* none) {
    // The search goes on after a match, since a second one must be reported as ambiguous; found is
    // used only when count is 1.
    const ModelDescription* found = nullptr;
    int count = 0;
    for (const ModelDescription* m : kModels)
        if (present(dir, m->*marker)) {
            found = m;
            ++count;
        }
    const std::string a = kModels[0]->*marker, b = kModels[1]->*marker;
    if (count == 0) throw FileError(dir, std::string(none) + " (neither " + a + " nor " + b + ")");
    if (count > 1) throw FileError(dir, std::string(both) + " (" + a + " and " + b + ")");
    return *found;
}

bool reads(const ModelDescription& m, const char* file) { return findInputFile(m, file) != nullptr; }

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

std::span<const ModelDescription* const> knownModels() { return kModels; }

std::string neitherProgram() {
    return std::string("neither ") + kModels[0]->program + " nor " + kModels[1]->program;
}

const ModelDescription& modelDescription(std::string_view program) {
    for (const ModelDescription* m : kModels)
        if (program == m->program) return *m;
    throw InputError("program \"" + std::string(program) + "\" is " + neitherProgram());
}

const ModelDescription& inputSetOwner(const std::string& dir) {
    return ownerBy(dir, &ModelDescription::markerInput, "holds the inputs of both programs", "holds no input set");
}

const ModelDescription& runOwner(const std::string& dir) {
    return ownerBy(dir, &ModelDescription::markerPanel, "holds the panels of both programs", "holds no finished run");
}

void refuseOtherInputSet(const std::string& dir, const ModelDescription& expected) {
    // The expected marker settles it, even when the other program's marker is there too.
    if (present(dir, expected.markerInput)) return;
    for (const ModelDescription* other : kModels) {
        if (other == &expected || !present(dir, other->markerInput)) continue;
        // Files that both programs read are left out of both lists, as they tell nothing apart.
        // The first list holds only files present in dir; the second names what expected reads
        // whether or not it is there.
        std::vector<std::string> has, needs;
        for (const InputFileDescription& f : other->inputs)
            if (!reads(expected, f.file) && present(dir, f.file)) has.push_back(f.file);
        for (const InputFileDescription& f : expected.inputs)
            if (!reads(*other, f.file)) needs.push_back(f.file);
        throw FileError(dir, std::string("this is a ") + other->program + " input set (it has " + listed(has) +
                                 "); " + expected.program + " reads " + listed(needs) + " in their place");
    }
}

}  // namespace kestrune
