#include "formats/model_description.h"

#include <cstring>

namespace kestrune {

namespace {

constexpr long long kProfileTerms = 132;  // one profile's terms: 33 periods x 2 sexes x 2 health states

}  // namespace

std::string_view stemOf(const char* file) {
    const std::string_view f(file);
    return f.ends_with(".fmt") ? f.substr(0, f.size() - 4) : f;
}

const InputFileDescription* findInputFile(const ModelDescription& model, std::string_view fileOrStem) {
    for (const InputFileDescription& f : model.inputs)
        if (fileOrStem == f.file || fileOrStem == stemOf(f.file)) return &f;
    return nullptr;
}

ElementPlace findElement(const ModelDescription& model, std::string_view key) {
    for (const InputFileDescription& f : model.inputs)
        for (std::size_t k = 0; k < f.elements.size(); ++k)
            if (key == f.elements[k].key) return {&f, static_cast<int>(k), &f.elements[k]};
    return {nullptr, -1, nullptr};
}

long long requiredValues(const InputFileDescription& f, long long periods, long long numSim, long long numSimPeriods) {
    switch (f.length) {
        case InputLength::elements: return static_cast<long long>(f.elements.size());
        case InputLength::fixed: return f.count;
        case InputLength::periods4Plus: return 4 * periods + kProfileTerms;
        case InputLength::people: return numSim;
        case InputLength::panel: return (numSimPeriods + 1) * numSim;
        case InputLength::rows: return numSimPeriods + 1;
    }
    return 0;
}

bool panelRowWritten(const PanelDescription& p, int t, int numSimPeriods, bool simulatedPerson) {
    if (p.kind == PanelKind::Status) return true;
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

}  // namespace kestrune
