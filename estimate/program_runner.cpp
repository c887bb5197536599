/*
 * Runs one registry program in process and turns its simulated panels into named moments. The
 * constructor derives the moment names, which of them the sample fixes and the number of people
 * from the base inputs, before any model run. Later evaluations copy those inputs, set parameters
 * by name, run the program and compute moments, whose names must equal the stored ones. A failed
 * evaluation comes back as a status and a message, a refused covariance as an empty vector, while
 * a failed run at the base parameters throws.
 */
#include "estimate/program_runner.h"

#include <chrono>
#include <filesystem>
#include <utility>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/named_inputs.h"
#include "formats/sample_shape.h"
#include "driver/moment_sample.h"
#include "estimate/runner_parameters.h"

namespace kestrune::estimate {

namespace {

// The sample of a run of `in` as the moments see it before the run: its
// people, their ages and period-0 statuses (from which the moments' cells,
// and so their names, follow), every simulated value 0.
MomentSample peopleSample(const ProgramEntry& program, const ProgramInputs& in) {
    const char* sizeFile = sampleShapeFile(program.description).file;
    // inputMatrix only finds the matrix; nothing is changed.
    const Matrix& sizes = *program.inputMatrix(const_cast<ProgramInputs&>(in), sizeFile);
    const SampleShape sample = sampleShape(program.description, sizes, sizeFile);
    ProgramResults shape;
    shape.numSim = sample.numSim;
    shape.numSimPeriods = sample.numSimPeriods;
    const std::size_t cells = static_cast<std::size_t>(sample.cells());
    const Matrix& statuses = program.statuses(in);
    for (const PanelDescription& panel : program.description.panels) {
        // Each panel is one column with a row per cell, so momentSample finds every panel the
        // program describes although nothing was run. Only the status panel gets real values, the
        // first `cells` input statuses, so the input must hold at least that many.
        Matrix m{static_cast<int32_t>(cells), 1, std::vector<double>(cells, 0.0)};
        if (panel.file == program.momentPanelFiles.status)
            m.data.assign(statuses.data.begin(), statuses.data.begin() + cells);
        shape.panels.push_back({panel.file, std::move(m)});
    }
    return program.momentSample(in, shape);
}

// The number of people a run of `in` simulates (status 1 or 2 in period 0).
long long countSimulatedPeople(const ProgramEntry& program, const ProgramInputs& in) {
    const MomentSample people = peopleSample(program, in);
    long long n = 0;
    for (char s : people.simulated) n += s != 0;
    return n;
}

}  // namespace

::kestrune::MomentGroups momentGroups(const MomentGroups& groups) { return {groups.incomeGroups, groups.cohorts}; }

ProgramInputs loadBaseInputs(const ProgramEntry& program, const std::string& path) {
    std::error_code ec;
    // With ec the query does not throw; a missing path gives a status that fails the test below
    // and gets this function's own message.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) throw InputError("inputs: " + path + ": no such file or directory");
    const std::string name = program.name();
    // The handlers put `path` in front of a file error only when the error's own path does not
    // begin with it: for path "in", a fault in "in/a" stays as it is, one in "b" gets the prefix.
    try {
        if (std::filesystem::is_directory(status)) return program.readInputSet(path);
        inputs::InputSet set = inputs::readInputs(knownModels(), path);
        // Checked before the files are matched to slots, so that a TOML of another program is
        // reported as that and not by its first unknown file name.
        if (set.program != name)
            throw InputError("inputs: " + path + ": holds the inputs of " + set.program + ", not of " + name);
        ProgramInputs in = program.emptyInputs();
        for (inputs::InputFile& f : set.files) {
            Matrix* slot = program.inputMatrix(in, f.name);
            if (!slot) throw InputError("inputs: " + path + ": " + f.name + " is no input of " + name);
            *slot = std::move(f.matrix);
        }
        program.checkInputs(in);
        return in;
    } catch (const FileError& e) {
        // A directory's and a TOML file's own errors name the path already.
        throw InputError(std::string("inputs: ") + (e.path().rfind(path, 0) == 0 ? "" : path + ": ") + e.what());
    } catch (const InputValueError& e) {
        throw InputError("inputs: " + path + ": " + e.what());
    }
}

// names_ and people_ are computed from program_, base_ and groups_, so those must stay declared
// before them in the class: members are initialised in declaration order. The program is kept by
// reference and must outlive the runner.
ProgramRunner::ProgramRunner(const ProgramEntry& program, ProgramInputs base, SolverKind solver, MomentGroups groups)
    : program_(program),
      base_(std::move(base)),
      solver_(solver),
      groups_(momentGroups(groups)),
      names_(namedMoments(computeMoments(peopleSample(program_, base_), groups_)).names),
      people_(countSimulatedPeople(program_, base_)) {
    // A moment's family is its name up to the first ':'.
    const MomentPanelFiles& files = program_.momentPanelFiles;
    for (const std::string& name : names_) {
        bool fixed = false;
        // Only the part before the first ':' is compared, so "x:1:2" is looked up as "x"; a name
        // without a colon is compared whole. A name that matches no family stays not fixed.
        for (int f = 0; f < kMomentFamilies; ++f) {
            const MomentFamily family = static_cast<MomentFamily>(f);
            if (name.compare(0, name.find(':'), momentFamilyName(family, files.wealthName)) == 0)
                fixed = familyFixedBySample(family, files, program_.description);
        }
        fixed_.push_back(fixed);
    }
}

// Asks the program's parameter table only, not the base inputs, so baseValue can still throw for a
// known name whose matrix is too short.
bool ProgramRunner::hasParameter(const std::string& name) const {
    return parameterSlot(program_.name(), name).has_value();
}

// Works on a copy because element() hands out a writable pointer and base_ must not change here.
double ProgramRunner::baseValue(const std::string& name) const {
    ProgramInputs copy = base_;
    return *element(copy, name);
}

ProgramInputs ProgramRunner::inputsAt(const std::vector<std::string>& names, const std::vector<double>& values) const {
    if (names.size() != values.size())
        throw InputError(std::to_string(names.size()) + " parameter names for " + std::to_string(values.size()) +
                         " values");
    ProgramInputs in = base_;
    // Values are applied in order, so a name given twice keeps its last value.
    for (std::size_t k = 0; k < names.size(); ++k) *element(in, names[k]) = values[k];
    return in;
}

ProgramResults ProgramRunner::leanRun(const ProgramInputs& in, int threads) const {
    RunSettings settings;
    settings.threads = threads;
    settings.solver = solver_;
    settings.ruleText = false;
    settings.messages = [](std::string_view) {};
    return program_.run(in, settings);
}

NamedMoments ProgramRunner::momentsOf(const ProgramInputs& in, const ProgramResults& results) const {
    NamedMoments m = namedMoments(computeMoments(program_.momentSample(in, results), groups_));
    // Order counts as well as content: evaluate() returns values without names, and its callers
    // pair them with names_ by position.
    if (m.names != names_) throw InputError("the run's moments are not those of its sample");
    return m;
}

Evaluation ProgramRunner::evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                                   int threads) const {
    const auto start = std::chrono::steady_clock::now();
    Evaluation ev;
    // Every exception is turned into a status and message, so one bad point does not end a search.
    // Moments and cells are assigned only after the run and its moments succeeded, so a failure
    // leaves them empty; test the status before reading them.
    try {
        const ProgramInputs in = inputsAt(names, values);
        NamedMoments m = momentsOf(in, leanRun(in, threads));
        ev.moments = std::move(m.values);
        ev.cells = std::move(m.cells);
    } catch (...) {
        const Failure failure = failureOf(std::current_exception());
        ev.status = failure.status;
        ev.message = failureLine(failure);
    }
    // Failed evaluations are timed too, and the time covers copying the inputs and computing the
    // moments as well as the run.
    ev.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ev;
}

SimulatedMoments ProgramRunner::momentsWithVariances(int threads, const BootstrapSettings& bootstrap) const {
    // Only the run's own failure is reworded here; an exception from the moments or the bootstrap
    // below passes through as it is.
    const ProgramResults results = [&] {
        try {
            return leanRun(base_, threads);
        } catch (const std::exception&) {
            const Failure failure = failureOf(std::current_exception());
            throw InputError("the run at the base parameters ended with status " + std::to_string(failure.status) +
                             ": " + failureLine(failure));
        }
    }();
    const MomentSample sample = program_.momentSample(base_, results);
    NamedMoments m = namedMoments(computeMoments(sample, groups_));
    SimulatedMoments out;
    // Drawn from the same sample as the values above, so each variance belongs to its moment.
    // `threads` serves the model run only; the draws follow the settings in `bootstrap`.
    out.draws = momentBootstrapDraws(sample, groups_, bootstrap);
    out.variances = drawVariances(out.draws);
    out.names = std::move(m.names);
    out.values = std::move(m.values);
    out.cells = std::move(m.cells);
    return out;
}

std::vector<double> ProgramRunner::simulatedCovarianceAt(const std::vector<std::string>& names,
                                                        const std::vector<double>& values, int threads) const {
    try {
        const ProgramInputs in = inputsAt(names, values);
        const MomentSample sample = program_.momentSample(in, leanRun(in, threads));
        // The default settings apart from the threads, so the draws and seed are the same at every
        // point.
        BootstrapSettings bootstrap;
        bootstrap.threads = threads;
        const MomentDraws draws = momentBootstrapDraws(sample, groups_, bootstrap);
        // With another number of moments the matrix would not line up with names_, so none is
        // returned.
        if (draws.moments != static_cast<int>(names_.size())) return {};
        // The list of all positions asks for the full matrix: three moments give 0, 1, 2.
        std::vector<int> all(names_.size());
        for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
        return drawCovariance(draws, all).data;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, because running out of memory says
        // nothing about the model and must not pass for a refused run.
        throw;
    } catch (const std::exception&) {  // a run the model refuses: no covariance
        return {};
    }
}

// The pointer leads into `in` itself and holds only until that matrix is resized or replaced.
// Elements count from 0, so a matrix of 5 values takes 0 to 4 and element 5 is refused.
double* ProgramRunner::element(ProgramInputs& in, const std::string& name) const {
    const auto slot = parameterSlot(program_.name(), name);
    if (!slot) throw InputError(std::string(program_.name()) + " has no real-valued parameter \"" + name + "\"");
    Matrix* m = program_.inputMatrix(in, slot->file);
    if (!m || m->data.size() <= slot->element)
        throw InputError(slot->file + ": holds no element " + std::to_string(slot->element) + " (" + name + ")");
    return &m->data[slot->element];
}

std::unique_ptr<ProgramRunner> makeProgramRunner(const std::string& program, const std::string& inputs,
                                                 SolverKind solver, const MomentGroups& groups) {
    // Looked up before any input is read, so an unknown program is reported first.
    const ProgramEntry* entry = findProgram(program);
    if (!entry) throw InputError("program: is \"" + program + "\"; it takes " + programNameList("\""));
    return std::make_unique<ProgramRunner>(*entry, loadBaseInputs(*entry, inputs), solver, groups);
}

}  // namespace kestrune::estimate
