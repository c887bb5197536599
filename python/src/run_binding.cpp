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

#include "base/errors.h"
#include "driver/run_settings.h"
#include "shell/program_registry.h"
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

// Every input of the record, keyed by its file name without ".fmt".
py::dict inputsToDict(const kestrune::ProgramEntry& program, kestrune::ProgramInputs& in) {
    py::dict d;
    for (const kestrune::InputFileDescription& f : program.description.inputs)
        d[py::str(stem(f.file))] = toArray(std::move(*program.inputMatrix(in, f.file)));
    return d;
}

// The program's inputs from a mapping of every input (file name without
// ".fmt") to an array; a missing or unknown key is an error that names it.
kestrune::ProgramInputs inputsFromMapping(const kestrune::ProgramEntry& program, const py::handle& mapping) {
    kestrune::ProgramInputs in = program.emptyInputs();
    std::set<std::string> known;
    for (const kestrune::InputFileDescription& f : program.description.inputs) {
        const std::string key = stem(f.file);
        known.insert(key);
        if (!PyMapping_HasKeyString(mapping.ptr(), key.c_str()))
            throw py::key_error("inputs: no '" + key + "' (" + f.file + "), which " + program.name() + " reads");
        *program.inputMatrix(in, f.file) = fromArray(mapping[py::str(key)], "inputs['" + key + "']");
    }
    for (const py::handle key : py::iter(mapping)) {
        const std::string k = py::str(key);
        if (!known.count(k)) throw py::key_error("inputs: '" + k + "' is no input of " + program.name());
    }
    return in;
}

void addPanels(py::dict& out, kestrune::ProgramResults& results) {
    for (kestrune::NamedPanel& p : results.panels)
        out[py::str(stem(p.file))] = toPanel(std::move(p.matrix), results.numSimPeriods + 1, results.numSim);
}

// The model's tables after the run: its decision rules seen by numpy without
// a copy (each array keeps the model alive), its grids (one index) copied.
void addRules(py::dict& out, const kestrune::ProgramResults& results) {
    auto* keep = new std::shared_ptr<const void>(results.model);
    py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<const void>*>(p); });
    for (const kestrune::ModelTable& t : results.tables) {
        const std::vector<py::ssize_t> shape(t.shape.begin(), t.shape.end());
        out[t.name] = shape.size() == 1 ? py::array_t<double>(shape[0], t.data) : py::array_t<double>(shape, t.data, owner);
    }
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

py::dict loadInputsOf(const kestrune::ProgramEntry& program, const std::string& dir) {
    kestrune::ProgramInputs in;
    {
        py::gil_scoped_release release;
        in = program.readInputSet(dir);
    }
    return inputsToDict(program, in);
}

// (panels and requested tables, the loaded inputs or None, the messages, the
// seconds the C++ run took)
py::tuple runOf(const kestrune::ProgramEntry& program, const py::handle& inputs, int threads,
                kestrune::SolverKind solver, bool ruleText, const std::string& outputDir, const std::string& panelDir,
                bool rules, bool raw) {
    kestrune::ProgramInputs in;
    std::string dir;
    if (isPath(inputs))
        dir = fsPath(inputs);
    else
        in = inputsFromMapping(program, inputs);
    kestrune::RunSettings settings;
    settings.threads = threads;
    settings.solver = solver;
    settings.ruleText = ruleText;
    settings.outputDir = outputDir;
    settings.panelDir = panelDir;
    settings.keepTables = rules;
    std::string messages;
    settings.messages = [&messages](std::string_view text) { messages.append(text); };
    kestrune::ProgramResults results;
    double seconds = 0;
    if (!outputDir.empty())
        settings.record = runRecord(program, dir, in, threads, solver, ruleText, outputDir, panelDir);
    runWatchingSignals([&](const kestrune::CancelFlag& cancel) {
        if (!dir.empty()) in = program.readInputSet(dir);
        settings.cancel = &cancel;
        startThreadsOfRun(threads);
        const auto start = std::chrono::steady_clock::now();
        results = program.run(in, settings);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    if (!raw)
        missingAsNaN(program.name(), program.statuses(in).data, results.numSim, results.numSimPeriods,
                     results.panels);
    py::dict out;
    addPanels(out, results);
    if (rules) addRules(out, results);
    py::object loaded = dir.empty() ? py::none() : py::object(inputsToDict(program, in));
    return py::make_tuple(out, loaded, messages, seconds);
}

// A solver's name, as the programs' --solver.
kestrune::SolverKind solverOf(const std::string& solver) {
    kestrune::SolverKind kind;
    if (!kestrune::parseSolverName(solver, kind))
        throw py::value_error("solver: '" + solver + "' is none of " + kestrune::solverNameList("'"));
    return kind;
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
            return loadInputsOf(programOf(program), dir.string());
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
            return runOf(programOf(program), inputs, threads, kind, ruleText, outputDir, panelDir, rules, raw);
        },
        py::arg("program"), py::arg("inputs"), py::arg("threads"), py::arg("solver"), py::arg("rule_text"),
        py::arg("output_dir"), py::arg("panel_dir"), py::arg("rules"), py::arg("raw"));
}

}  // namespace kestrune::python
