/*
 * Answers questions about a program from its description tables: which program a directory belongs
 * to, where a named element is stored, how many values a file must hold and which panel rows are
 * written. Directories are told apart by marker files, which are tested for existence without
 * being opened. ownerBy does this for input sets and finished runs alike, taking the marker to
 * look for as a pointer to member. Lookups return pointers into the description's tables, so
 * results live as long as those tables and can be compared by address.
 */
#include "formats/model_description.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "base/errors.h"

namespace kestrune {

namespace {

constexpr long long kProfileTerms = 132;  // one profile's terms: 33 periods x 2 sexes x 2 health states

// With the error_code overload a failed lookup, such as one in a directory that may not be
// searched, counts as absent instead of throwing.
bool present(const std::string& dir, const char* file) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(dir) / file, ec);
}

// "A, B or C" / "A and B" joined as messages join the models' markers.
std::string joined(ModelList models, const char* ModelDescription::*marker, const char* last) {
    std::string text;
    // The word in `last` goes before the final name and commas before the ones between: with " nor
    // ", three names give "A, B nor C" and two give "A nor B".
    for (std::size_t k = 0; k < models.size(); ++k)
        text += std::string(k == 0 ? "" : k + 1 == models.size() ? last : ", ") + models[k]->*marker;
    return text;
}

// The one model whose marker (input file or panel) dir holds.
const ModelDescription& ownerBy(ModelList models, const std::string& dir, const char* ModelDescription::*marker,
                                const char* both, const char* none) {
    const ModelDescription* found = nullptr;
    int count = 0;
    for (const ModelDescription* m : models)
        if (present(dir, m->*marker)) {
            found = m;
            ++count;
        }
    if (count == 0) throw FileError(dir, std::string(none) + " (neither " + joined(models, marker, " nor ") + ")");
    if (count > 1) throw FileError(dir, std::string(both) + " (" + joined(models, marker, " and ") + ")");
    // The count is exactly 1 here, so found is set. With two markers present it would hold the
    // later model, which is why the count is tested first.
    return *found;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

}  // namespace

const ModelDescription& inputSetOwner(ModelList models, const std::string& dir) {
    return ownerBy(models, dir, &ModelDescription::markerInput, "holds the inputs of both programs",
                   "holds no input set");
}

const ModelDescription& runOwner(ModelList models, const std::string& dir) {
    return ownerBy(models, dir, &ModelDescription::markerPanel, "holds the panels of both programs",
                   "holds no finished run");
}

void refuseOtherInputSet(ModelList models, const std::string& dir, const ModelDescription& expected) {
    // The expected program's own marker settles the matter, even beside another program's. A
    // directory with neither marker gets through the loop without an error as well.
    if (present(dir, expected.markerInput)) return;
    for (const ModelDescription* other : models) {
        if (other == &expected || !present(dir, other->markerInput)) continue;
        std::vector<std::string> has, needs;
        // Takes files that are really in dir and that expected does not read, so files common to
        // both programs stay out of the message.
        for (const InputFileDescription& f : other->inputs)
            if (!findInputFile(expected, f.file) && present(dir, f.file)) has.push_back(f.file);
        // These names come from the two descriptions alone; dir is not searched for them.
        for (const InputFileDescription& f : expected.inputs)
            if (!findInputFile(*other, f.file)) needs.push_back(f.file);
        throw FileError(dir, std::string("this is a ") + other->program + " input set (it has " + listed(has) +
                                 "); " + expected.program + " reads " + listed(needs) + " in their place");
    }
}

std::string neitherProgram(ModelList models) {
    std::string text = "neither ";
    for (std::size_t k = 0; k < models.size(); ++k)
        text += std::string(k == 0 ? "" : k + 1 == models.size() ? " nor " : ", ") + models[k]->program;
    return text;
}

// The view points into `file`, which must outlive it. A name without the .fmt ending comes back
// whole.
std::string_view stemOf(const char* file) {
    const std::string_view f(file);
    return f.ends_with(".fmt") ? f.substr(0, f.size() - 4) : f;
}

const InputFileDescription* findInputFile(const ModelDescription& model, std::string_view fileOrStem) {
    for (const InputFileDescription& f : model.inputs)
        if (fileOrStem == f.file || fileOrStem == stemOf(f.file)) return &f;
    return nullptr;
}

const InputFileDescription& describedInputFile(const ModelDescription& model, std::string_view fileOrStem) {
    if (const InputFileDescription* f = findInputFile(model, fileOrStem)) return *f;
    throw std::logic_error(std::string(model.program) + " describes no input file " + std::string(fileOrStem));
}

// Keys are matched without their vector's name, so if two vectors shared a key the first in
// reading order would win. The index is also the value's position in the vector's matrix data,
// which is how callers read and overwrite it.
ElementPlace findElement(const ModelDescription& model, std::string_view key) {
    for (const InputFileDescription& f : model.inputs)
        for (std::size_t k = 0; k < f.elements.size(); ++k)
            if (key == f.elements[k].key) return {&f, static_cast<int>(k), &f.elements[k]};
    return {nullptr, -1, nullptr};
}

// With T = 40, periods4Plus needs 4 x 40 + 132 = 292 values, the last at index 291. The sizes are
// long long so that the products of a large sample do not overflow an int.
long long requiredValues(const InputFileDescription& f, long long periods, long long numSim, long long numSimPeriods) {
    switch (f.length) {
        case InputLength::elements: return static_cast<long long>(f.elements.size());
        case InputLength::fixed: return f.count;
        case InputLength::periods4Plus: return 4 * periods + kProfileTerms;
        case InputLength::people: return numSim;
        case InputLength::panel: return (numSimPeriods + 1) * numSim;
        case InputLength::rows: return numSimPeriods + 1;
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets a compiler
    // warn when a new enumerator is not handled.
    return 0;
}

bool panelRowWritten(const PanelDescription& p, int t, int numSimPeriods, bool simulatedPerson) {
    // Status panels must be settled first, since the next test would drop the last row of people
    // who are not simulated.
    if (p.kind == PanelKind::Status) return true;
    // With numSimPeriods = 3 the rows are 0 to 3, and row 3 is left out for a person not simulated
    // even when the panel's rule is PanelRows::all.
    if (t == numSimPeriods && !simulatedPerson) return false;
    switch (p.rows) {
        case PanelRows::all: return true;
        case PanelRows::allButLast: return t < numSimPeriods;
        case PanelRows::allButFirst: return t > 0;
    }
    return true;
}

const char* unitsOf(PanelKind kind) {
    switch (kind) {
        case PanelKind::Amount: return "dollars per year (stocks: dollars)";
        case PanelKind::Shock: return "node value of the standardised shock";
        case PanelKind::Index: return "node index, 0 to 7";
        case PanelKind::Need: return "utility weight of medical goods";
        case PanelKind::Share: return "share of the cost of medical goods paid by the person, 0 to 1";
        case PanelKind::Status: return "0 dead, 1 man, 2 woman, 3 not modelled";
    }
    return "";
}

std::vector<std::string> inputFileNames(const ModelDescription& model) {
    std::vector<std::string> names;
    for (const InputFileDescription& f : model.inputs) names.push_back(f.file);
    return names;
}

std::vector<std::string> textOutputNames(const ModelDescription& model, bool ruleText, bool continuous) {
    std::vector<std::string> names;
    for (const TextOutputDescription& t : model.textOutputs)
        if (t.when == TextWhen::always || (ruleText && t.when == TextWhen::ruleText) ||
            (continuous && t.when == TextWhen::continuous))
            names.push_back(t.file);
    return names;
}

}  // namespace kestrune
