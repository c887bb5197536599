// load_inputs and run: each program's run as a library call, its inputs and
// results as numpy arrays. The run itself holds no Python object and runs
// with the GIL released; its standard-output messages are collected and
// handed back as text. It goes on a thread of its own, so that Ctrl-C stops
// it (python/src/signal_watch.h).
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <omp.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/model_registry.h"
#include "base/errors.h"
#include "numerics/table.h"
#include "driver/run_settings.h"
#include "kestrune20/description.h"
#include "kestrune20/run.h"
#include "kestrune45/description.h"
#include "kestrune45/run.h"
#include "python/src/arrays.h"
#include "python/src/bindings.h"
#include "python/src/missing_values.h"
#include "python/src/run_record.h"
#include "python/src/signal_watch.h"

namespace kestrune::python {

namespace {

// Inputs and panels are keyed by their file names without ".fmt".
std::string stem(std::string_view file) {
    constexpr std::string_view kExt = ".fmt";
    if (file.size() > kExt.size() && file.substr(file.size() - kExt.size()) == kExt)
        file.remove_suffix(kExt.size());
    return std::string(file);
}

template <class InputsT, class FileT, std::size_t N>
py::dict inputsToDict(InputsT& in, const std::array<FileT, N>& files) {
    py::dict d;
    for (const FileT& f : files) d[py::str(stem(f.file))] = toArray(std::move(f.member(in)));
    return d;
}

// The program's inputs from a mapping of every input (file name without
// ".fmt") to an array; a missing or unknown key is an error that names it.
template <class InputsT, class FileT, std::size_t N>
InputsT inputsFromMapping(const py::handle& mapping, const std::array<FileT, N>& files, const char* program) {
    InputsT in;
    std::set<std::string> known;
    for (const FileT& f : files) {
        const std::string key = stem(f.file);
        known.insert(key);
        if (!PyMapping_HasKeyString(mapping.ptr(), key.c_str()))
            throw py::key_error("inputs: no '" + key + "' (" + f.file + "), which " + program + " reads");
        f.member(in) = fromArray(mapping[py::str(key)], "inputs['" + key + "']");
    }
    for (const py::handle key : py::iter(mapping)) {
        const std::string k = py::str(key);
        if (!known.count(k)) throw py::key_error("inputs: '" + k + "' is no input of " + program);
    }
    return in;
}

// A table of the model seen by numpy without a copy, in the table's shape;
// `owner` keeps it alive.
template <int... Dims>
py::array_t<double> tableView(const kestrune::Table<Dims...>& table, const py::object& owner) {
    return py::array_t<double>(std::vector<py::ssize_t>{Dims...}, table.data(), owner);
}

py::array_t<double> vectorCopy(const double* data, py::ssize_t n) { return py::array_t<double>(n, data); }

template <class ResultsT>
void addPanels(py::dict& out, ResultsT& results) {
    for (kestrune::NamedPanel& p : results.panels)
        out[py::str(stem(p.file))] = toPanel(std::move(p.matrix), results.numSimPeriods + 1, results.numSim);
}

// kestrune45's decision rules [sex, age, income, health, zeta, asset, xi]
// and the asset and income grids.
void addRules(py::dict& out, std::unique_ptr<kestrune45::Model> model) {
    using namespace kestrune45;
    const Model* m = model.get();
    py::capsule owner(model.release(), [](void* p) { delete static_cast<Model*>(p); });
    out["valueF"] = tableView(m->valueF, owner);
    out["consumptionF"] = tableView(m->consumptionF, owner);
    out["medicalF"] = tableView(m->medicalF, owner);
    out["outofpocketmedF"] = tableView(m->outofpocketmedF, owner);
    out["savingsF"] = tableView(m->savingsF, owner);
    out["aA"] = vectorCopy(m->aA, kAssetPoints);
    out["incomeA"] = vectorCopy(m->incomeA, kIncomePoints);
}

// kestrune20's value [sex, period (33: after the last), income, health, zeta,
// cash] and consumption rule [sex, period, income, health, zeta, cash], and
// the cash-on-hand and income grids.
void addRules(py::dict& out, std::unique_ptr<kestrune20::Model> model) {
    using namespace kestrune20;
    const Model* m = model.get();
    py::capsule owner(model.release(), [](void* p) { delete static_cast<Model*>(p); });
    out["valueF"] = tableView(m->valueF, owner);
    out["consumptionF"] = tableView(m->consumptionF, owner);
    out["xA"] = vectorCopy(m->xA.data(), kCashPoints);
    out["incomeA"] = vectorCopy(m->incomeA.data(), kIncomePoints);
}

// More threads than the machine has processors are started once before the
// run, as the programs start theirs: a machine that cannot give them is a
// ResourceError here, not the end of the interpreter inside the OpenMP
// runtime. Fewer are not tried first (it would cost every run a round of
// thread starts). `threads` is checked, 0 .. kMaxThreads, by the package.
void startThreadsOfRun(int threads) {
    if (threads <= omp_get_num_procs()) return;
    const kestrune::ScopedThreads scoped(threads);
    kestrune::startThreads();
}

bool isPath(const py::handle& h) {
    return py::isinstance<py::str>(h) || py::hasattr(h, "__fspath__");
}

std::string fsPath(const py::handle& h) {
    return py::str(py::module_::import("os").attr("fspath")(h));
}

// One program's load_inputs and run.
template <class InputsT, class ResultsT, class FileT, std::size_t N>
struct Program {
    const char* name;
    InputsT (*load)(const std::string&);
    ResultsT (*runModel)(const InputsT&, const kestrune::RunSettings&);
    const std::array<FileT, N>& files;

    // The sample's statuses as given (mstatsim.fmt).
    const kestrune::Matrix& statuses(InputsT& in) const { return *kestrune::findInput(files, in, "mstatsim.fmt"); }

    py::dict loadInputs(const std::string& dir) const {
        InputsT in;
        {
            py::gil_scoped_release release;
            in = load(dir);
        }
        return inputsToDict(in, files);
    }

    // (panels and requested tables, the loaded inputs or None, the
    // messages, the seconds the C++ run took)
    py::tuple run(const py::handle& inputs, int threads, kestrune::SolverKind solver, bool ruleText,
                  const std::string& outputDir, const std::string& panelDir, bool rules, bool raw) const {
        InputsT in;
        std::string dir;
        if (isPath(inputs))
            dir = fsPath(inputs);
        else
            in = inputsFromMapping<InputsT>(inputs, files, name);
        kestrune::RunSettings settings;
        settings.threads = threads;
        settings.solver = solver;
        settings.ruleText = ruleText;
        settings.outputDir = outputDir;
        settings.panelDir = panelDir;
        settings.keepTables = rules;
        std::string messages;
        settings.messages = [&messages](std::string_view text) { messages.append(text); };
        ResultsT results;
        double seconds = 0;
        if (!outputDir.empty())
            settings.record = runRecord(name, dir, in, files, threads, solver, ruleText, outputDir, panelDir);
        runWatchingSignals([&](const kestrune::CancelFlag& cancel) {
            if (!dir.empty()) in = load(dir);
            settings.cancel = &cancel;
            startThreadsOfRun(threads);
            const auto start = std::chrono::steady_clock::now();
            results = runModel(in, settings);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (!raw)
            missingAsNaN(name, statuses(in).data, results.numSim, results.numSimPeriods, results.panels);
        py::dict out;
        addPanels(out, results);
        if (rules) addRules(out, std::move(results.model));
        py::object loaded = dir.empty() ? py::none() : py::object(inputsToDict(in, files));
        return py::make_tuple(out, loaded, messages, seconds);
    }
};

kestrune45::Results run45(const kestrune45::Inputs& in, const kestrune::RunSettings& s) {
    return kestrune45::run(in, s);
}
kestrune20::Results run20(const kestrune20::Inputs& in, const kestrune::RunSettings& s) {
    return kestrune20::run(in, s);
}

// A solver's name, as the programs' --solver.
kestrune::SolverKind solverOf(const std::string& solver) {
    kestrune::SolverKind kind;
    if (!kestrune::parseSolverName(solver, kind))
        throw py::value_error("solver: '" + solver + "' is none of " + kestrune::solverNameList("'"));
    return kind;
}

// The input set of dir, told for what it is when it is the other program's.
kestrune45::Inputs load45(const std::string& dir) {
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, kestrune45::description());
    return kestrune45::loadInputs(dir);
}
kestrune20::Inputs load20(const std::string& dir) {
    kestrune::refuseOtherInputSet(kestrune::knownModels(), dir, kestrune20::description());
    return kestrune20::loadInputs(dir);
}

const Program k45{kestrune45::description().program, &load45, &run45, kestrune45::kInputFiles};
const Program k20{kestrune20::description().program, &load20, &run20, kestrune20::kInputFiles};

template <class F>
auto onProgram(const std::string& program, F&& f) {
    if (program == k45.name) return f(k45);
    if (program == k20.name) return f(k20);
    throw py::value_error("unknown program '" + program + "' (" + k45.name + " or " + k20.name + ")");
}

}  // namespace

void bindRuns(py::module_& m) {
    // kestrune45's exit with status 1 (nu or omega equal to 0): what() is the
    // text the program prints before it exits, with its line end.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const kestrune::RunExit& e) {
            std::string text = e.what();
            while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
            raise(runExitType(), text.c_str(), "status", py::int_(e.status));
        }
    });
    m.attr("MAX_THREADS") = kestrune::kMaxThreads;
    m.def(
        "load_inputs",
        [](const std::string& program, const std::filesystem::path& dir) {
            return onProgram(program, [&](const auto& p) { return p.loadInputs(dir.string()); });
        },
        py::arg("program"), py::arg("iofiles_dir"));
    m.def(
        "run",
        [](const std::string& program, const py::handle& inputs, int threads, const std::string& solver,
           bool ruleText, const std::string& outputDir, const std::string& panelDir, bool rules, bool raw) {
            if (threads < 0 || threads > kestrune::kMaxThreads)
                throw py::value_error("threads: " + std::to_string(threads) + " is outside 0 .. " +
                                      std::to_string(kestrune::kMaxThreads));
            const kestrune::SolverKind kind = solverOf(solver);
            return onProgram(program, [&](const auto& p) {
                return p.run(inputs, threads, kind, ruleText, outputDir, panelDir, rules, raw);
            });
        },
        py::arg("program"), py::arg("inputs"), py::arg("threads"), py::arg("solver"), py::arg("rule_text"),
        py::arg("output_dir"), py::arg("panel_dir"), py::arg("rules"), py::arg("raw"));
}

}  // namespace kestrune::python
