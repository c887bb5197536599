/*
 * Puts both programs behind one table of type-erased functions, so that callers can load, check,
 * run and sample either one without its own types. Kestrune45 and Kestrune20 adapt the programs to
 * one set of static functions, and entryOf turns such an adapter into a ProgramEntry whose lambdas
 * unwrap ProgramInputs to the concrete Inputs. The entries are built on the first call of
 * programs(); lookup by name and the list of names both walk that one list.
 */
#include "shell/program_registry.h"

#include <utility>

#include "base/errors.h"
#include "numerics/table.h"
#include "shell/model_registry.h"
#include "kestrune20/moments.h"
#include "kestrune20/panel_sample.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune20/description.h"
#include "kestrune20/run.h"
#include "kestrune45/moments.h"
#include "kestrune45/panel_sample.h"
#include "kestrune45/parameter_domains.h"
#include "kestrune45/description.h"
#include "kestrune45/run.h"
#include "shell/kestrune20_command_line.h"
#include "shell/kestrune45_command_line.h"

namespace kestrune {

namespace {

// The template arguments become the shape in their declared order: a Table<2, 3> gives dimensions
// {2, 3}. The table's own address is passed on, so the table must outlive the result's use.
template <int... Dims>
ModelTable tableOf(const char* name, const Table<Dims...>& table) {
    return {name, {Dims...}, table.data()};
}

// The caller gives n, since a bare pointer carries no length.
ModelTable vectorOf(const char* name, const double* data, std::ptrdiff_t n) { return {name, {n}, data}; }

// What an entry needs of a program beyond its folder's own functions.
struct Kestrune45 {
    using Inputs = kestrune45::Inputs;
    using Model = kestrune45::Model;
    static const ModelDescription& description() { return kestrune45::description(); }
    static const ProgramInfo& info() { return kestrune45::program(); }
    static const MomentPanelFiles& momentPanelFiles() { return kestrune45::momentPanelFiles(); }
    static const std::vector<ParameterDomain>& parameterDomains() { return kestrune45::parameterDomains(); }
    // Goes through the command line's reader, so a directory loaded through the registry meets the
    // same refusal of the other program's input set.
    static Inputs readInputSet(const std::string& dir) { return kestrune45::readInputSet(dir); }
    static Matrix* inputMatrix(Inputs& in, std::string_view file) { return kestrune45::inputMatrix(in, file); }
    static void checkInputs(const Inputs& in) { kestrune45::checkInputs(in); }
    static void checkParameterValue(const Inputs& in, std::string_view name, double value) {
        kestrune45::checkParameterValue(in, name, value);
    }
    // The two programs name this matrix differently in their samples; callers of the entry need
    // not know which.
    static const Matrix& statuses(const Inputs& in) { return in.sample.marstatsimptr; }
    static void placePanelSample(Inputs& in, const PanelSample& s) { kestrune45::placePanelSample(in, s); }
    static kestrune45::Results run(const Inputs& in, const RunSettings& s) { return kestrune45::run(in, s); }
    // The decision rules [sex, age, income, health, zeta, asset, xi] and the
    // asset and income grids.
    static std::vector<ModelTable> tables(const Model& m) {
        return {tableOf("valueF", m.valueF),
                tableOf("consumptionF", m.consumptionF),
                tableOf("medicalF", m.medicalF),
                tableOf("outofpocketmedF", m.outofpocketmedF),
                tableOf("savingsF", m.savingsF),
                vectorOf("aA", m.aA, kestrune45::kAssetPoints),
                vectorOf("incomeA", m.incomeA, kestrune45::kIncomePoints)};
    }
};

struct Kestrune20 {
    using Inputs = kestrune20::Inputs;
    using Model = kestrune20::Model;
    static const ModelDescription& description() { return kestrune20::description(); }
    static const ProgramInfo& info() { return kestrune20::program(); }
    static const MomentPanelFiles& momentPanelFiles() { return kestrune20::momentPanelFiles(); }
    static const std::vector<ParameterDomain>& parameterDomains() { return kestrune20::parameterDomains(); }
    static Inputs readInputSet(const std::string& dir) { return kestrune20::readInputSet(dir); }
    static Matrix* inputMatrix(Inputs& in, std::string_view file) { return kestrune20::inputMatrix(in, file); }
    static void checkInputs(const Inputs& in) { kestrune20::checkInputs(in); }
    static void checkParameterValue(const Inputs& in, std::string_view name, double value) {
        kestrune20::checkParameterValue(in, name, value);
    }
    static const Matrix& statuses(const Inputs& in) { return in.sample.mstatsim; }
    static void placePanelSample(Inputs& in, const PanelSample& s) { kestrune20::placePanelSample(in, s); }
    static kestrune20::Results run(const Inputs& in, const RunSettings& s) { return kestrune20::run(in, s); }
    // The value [sex, period (33: after the last), income, health, zeta,
    // cash] and consumption rule [sex, period, income, health, zeta, cash],
    // and the cash-on-hand and income grids.
    static std::vector<ModelTable> tables(const Model& m) {
        return {tableOf("valueF", m.valueF), tableOf("consumptionF", m.consumptionF),
                vectorOf("xA", m.xA.data(), kestrune20::kCashPoints),
                vectorOf("incomeA", m.incomeA.data(), kestrune20::kIncomePoints)};
    }
};

// The entry of program P: its functions over its own Inputs record.
template <class P>
ProgramEntry entryOf() {
    using Inputs = typename P::Inputs;
    // Filled by position, so the order here must follow ProgramEntry's members. The lambdas
    // capture nothing and reach their program through P alone. Where one unwraps its inputs,
    // std::any_cast throws std::bad_any_cast if they hold the other program's Inputs.
    return ProgramEntry{
        P::description(),
        P::info(),
        P::momentPanelFiles(),
        P::parameterDomains(),
        kSolverKinds,
        [] { return ProgramInputs(Inputs{}); },
        [](const std::string& dir) { return ProgramInputs(P::readInputSet(dir)); },
        [](ProgramInputs& in, std::string_view file) { return P::inputMatrix(std::any_cast<Inputs&>(in), file); },
        [](const ProgramInputs& in) { P::checkInputs(std::any_cast<const Inputs&>(in)); },
        [](const ProgramInputs& in, std::string_view name, double value) {
            P::checkParameterValue(std::any_cast<const Inputs&>(in), name, value);
        },
        [](const ProgramInputs& in) -> const Matrix& { return P::statuses(std::any_cast<const Inputs&>(in)); },
        [](const ProgramInputs& in, const RunSettings& settings) {
            auto results = P::run(std::any_cast<const Inputs&>(in), settings);
            ProgramResults out;
            out.numSim = results.numSim;
            out.numSimPeriods = results.numSimPeriods;
            out.panels = std::move(results.panels);
            // Without a model the tables stay empty and out.model is left as it was made; the
            // sizes and panels are still returned.
            if (results.model) {
                // Must come before the move below, after which results.model may no longer be
                // read. The tables point into the model; moving its pointer does not move the
                // model itself, so these addresses hold for as long as out.model keeps it alive.
                out.tables = P::tables(*results.model);
                out.model = std::shared_ptr<const typename P::Model>(std::move(results.model));
            }
            return out;
        },
        [](const ProgramInputs& in, const ProgramResults& results) {
            // The sizes and panels come from the results but pisim96 and agesim96 from the inputs,
            // so pass the inputs that the run was given.
            const Inputs& inputs = std::any_cast<const Inputs&>(in);
            return momentSampleOf(results.numSim, results.numSimPeriods, inputs.sample.pisim96,
                                  inputs.sample.agesim96, results.panels, P::momentPanelFiles());
        },
        [](ProgramInputs& in, const PanelSample& sample) {
            P::placePanelSample(std::any_cast<Inputs&>(in), sample);
        },
    };
}

}  // namespace

std::span<const ProgramEntry* const> programs() {
    // Function statics are built once, even when threads make the first call together, and stay at
    // one address, so pointers to the entries can be kept. The order in the array below is the
    // order that knownModels() and programNameList() give.
    static const ProgramEntry k45 = entryOf<Kestrune45>();
    static const ProgramEntry k20 = entryOf<Kestrune20>();
    static const ProgramEntry* const all[] = {&k45, &k20};
    return all;
}

const ProgramEntry* findProgram(std::string_view name) {
    for (const ProgramEntry* p : programs())
        if (name == p->name()) return p;
    // Null means an unknown name; programEntry() is the variant that throws instead.
    return nullptr;
}

const ProgramEntry& programEntry(std::string_view name) {
    if (const ProgramEntry* p = findProgram(name)) return *p;
    throw InputError("program \"" + std::string(name) + "\" is " + neitherProgram(knownModels()));
}

std::string programNameList(const char* quote) {
    const auto all = programs();
    std::string list;
    // The separator is chosen before each name: none for the first, " or " before the last, a
    // comma otherwise. Names a, b, c with an empty quote give "a, b or c", and two names give "a
    // or b". The test for the first comes first, so a lone name gets no " or ".
    for (std::size_t k = 0; k < all.size(); ++k)
        list += std::string(k == 0 ? "" : k + 1 == all.size() ? " or " : ", ") + quote + all[k]->name() + quote;
    return list;
}

}  // namespace kestrune
