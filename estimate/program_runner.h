// The model runner of one program, written once for both: the base inputs
// from a named-input TOML file or an input directory, parameters set by name
// on a copy of them, a lean run in process and the run's moments.
//
// A program is described by a traits struct P:
//   using Inputs, Results, Kernels, RunSettings;
//   static constexpr const char* name;                  // "kestrune45"
//   static Inputs loadInputs(const std::string& dir);   // checked as the program reads them
//   static kestrune::Matrix* inputMatrix(Inputs&, std::string_view file);
//   static void checkInputs(const Inputs&);
//   static Kernels kernels(SolverKind);                  // the program's fast or continuous kernels
//   static Results run(const Inputs&, const RunSettings&, const Kernels&);
//   static std::vector<std::string> momentNames(const MomentGroups&);
//   static RunMoments moments(const Inputs&, const Results&, const MomentGroups&);
//   static long long simulatedPeople(const Inputs&);
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/matrix_file.h"
#include "common/run_frame.h"
#include "estimate/model_runner.h"
#include "estimate/runner_parameters.h"
#include "tools/inputs/named_inputs.h"

namespace kestrune::estimate {

// The moments of one run, in the order of the runner's moment names.
struct RunMoments {
    std::vector<double> values;    // NaN where a cell is empty
    std::vector<long long> cells;  // living person-periods behind each value
};

// The inputs of program P from `path`: an input directory (read as the
// program reads it) or a named-input TOML file (read as kestrune-inputs make
// reads it), checked as a run checks them. Throws InputError naming the path
// and the fault.
template <class P>
typename P::Inputs loadBaseInputs(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        throw InputError("inputs: " + path + ": no such file or directory");
    try {
        if (std::filesystem::is_directory(status)) return P::loadInputs(path);
        inputs::InputSet set = inputs::readInputs(path);
        if (set.program != P::name)
            throw InputError("inputs: " + path + ": holds the inputs of " + set.program + ", not of " + P::name);
        typename P::Inputs in;
        for (inputs::InputFile& f : set.files) {
            Matrix* slot = P::inputMatrix(in, f.name);
            if (!slot) throw InputError("inputs: " + path + ": " + f.name + " is no input of " + P::name);
            *slot = std::move(f.matrix);
        }
        P::checkInputs(in);
        return in;
    } catch (const FileError& e) {
        // A directory's and a TOML file's own errors name the path already.
        throw InputError(std::string("inputs: ") + (e.path().rfind(path, 0) == 0 ? "" : path + ": ") + e.what());
    } catch (const InputValueError& e) {
        throw InputError("inputs: " + path + ": " + e.what());
    }
}

template <class P>
class ProgramRunner final : public ModelRunner {
public:
    using Inputs = typename P::Inputs;
    using Results = typename P::Results;

    ProgramRunner(Inputs base, SolverKind solver, MomentGroups groups)
        : base_(std::move(base)),
          kernels_(P::kernels(solver)),
          groups_(std::move(groups)),
          names_(P::momentNames(groups_)),
          people_(P::simulatedPeople(base_)) {}

    std::string program() const override { return P::name; }
    const std::vector<std::string>& momentNames() const override { return names_; }
    bool hasParameter(const std::string& name) const override { return parameterSlot(P::name, name).has_value(); }
    double baseValue(const std::string& name) const override {
        Inputs copy = base_;
        return *element(copy, name);
    }
    long long simulatedPeople() const override { return people_; }
    const MomentGroups& groups() const { return groups_; }
    const Inputs& baseInputs() const { return base_; }

    // A copy of the base inputs with names[k] set to values[k]. Throws
    // InputError for a name that is no parameter.
    Inputs inputsAt(const std::vector<std::string>& names, const std::vector<double>& values) const {
        if (names.size() != values.size())
            throw InputError(std::to_string(names.size()) + " parameter names for " + std::to_string(values.size()) +
                             " values");
        Inputs in = base_;
        for (std::size_t k = 0; k < names.size(); ++k) *element(in, names[k]) = values[k];
        return in;
    }

    // The run of `in` that writes nothing: no text results, no panels, its
    // messages dropped; its results (the panels) in memory.
    Results leanRun(const Inputs& in, int threads) const {
        typename P::RunSettings settings;
        settings.threads = threads;
        settings.ruleText = false;
        settings.messages = [](std::string_view) {};
        return P::run(in, settings, kernels_);
    }

    Evaluation evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                        int threads) const override {
        const auto start = std::chrono::steady_clock::now();
        Evaluation ev;
        try {
            const Inputs in = inputsAt(names, values);
            RunMoments m = P::moments(in, leanRun(in, threads), groups_);
            ev.moments = std::move(m.values);
            ev.cells = std::move(m.cells);
        } catch (...) {
            ev = refusedEvaluation(std::current_exception());
        }
        ev.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ev;
    }

private:
    // The element of `in` that holds parameter `name`.
    static double* element(Inputs& in, const std::string& name) {
        const auto slot = parameterSlot(P::name, name);
        if (!slot) throw InputError(std::string(P::name) + " has no real-valued parameter \"" + name + "\"");
        Matrix* m = P::inputMatrix(in, slot->file);
        if (!m || m->data.size() <= slot->element)
            throw InputError(slot->file + ": holds no element " + std::to_string(slot->element) + " (" + name + ")");
        return &m->data[slot->element];
    }

    Inputs base_;
    typename P::Kernels kernels_;
    MomentGroups groups_;
    std::vector<std::string> names_;
    long long people_;
};

}  // namespace kestrune::estimate
