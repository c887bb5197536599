// The model runner of one program, written once for both: the base inputs
// from a named-input TOML file or an input directory, parameters set by name
// on a copy of them, a lean run in process and the run's moments.
//
// A program is described by a traits struct P:
//   using Inputs, Results;
//   static constexpr const char* name;                  // "kestrune45"
//   static Inputs loadInputs(const std::string& dir);   // checked as the program reads them
//   static kestrune::Matrix* inputMatrix(Inputs&, std::string_view file);
//   static void checkInputs(const Inputs&);
//   static Results run(const Inputs&, const RunSettings&);  // the program's run (RunSettings: driver/run_settings.h)
//   static MomentSample momentSample(const Inputs&, const Results&);  // the program's moment adapter
//   static std::vector<std::string> panelFileNames();    // the panels a run hands back
//   static const Matrix& statuses(const Inputs&);         // mstatsim.fmt of the sample
//   static const MomentPanelFiles& momentPanelFiles();
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "formats/whole_number.h"
#include "driver/run_frame.h"
#include "driver/run_settings.h"
#include "estimate/model_runner.h"
#include "estimate/runner_parameters.h"
#include "estimate/simulate_moments.h"
#include "shell/model_registry.h"
#include "formats/named_inputs.h"

namespace kestrune::estimate {

// The moment code's groups of the estimator's.
inline ::kestrune::MomentGroups momentGroups(const MomentGroups& groups) {
    return {groups.incomeGroups, groups.cohorts};
}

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
        inputs::InputSet set = inputs::readInputs(knownModels(), path);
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

// The sample of a run of `in` as the moments see it before the run: its
// people, their ages and period-0 statuses (from which the moments' cells,
// and so their names, follow), every simulated value 0.
template <class P>
MomentSample peopleSample(const typename P::Inputs& in) {
    const Matrix& simvec = in.model.simvec;
    typename P::Results shape;
    shape.numSim = wholeElement(simvec, "simvec.fmt", 0, "numSim");
    shape.numSimPeriods = wholeElement(simvec, "simvec.fmt", 1, "numSimPeriods");
    const std::size_t cells = static_cast<std::size_t>(shape.numSimPeriods + 1) * shape.numSim;
    for (const std::string& file : P::panelFileNames()) {
        Matrix m{static_cast<int32_t>(cells), 1, std::vector<double>(cells, 0.0)};
        if (file == P::momentPanelFiles().status) m.data.assign(P::statuses(in).data.begin(), P::statuses(in).data.begin() + cells);
        shape.panels.push_back({file, std::move(m)});
    }
    return P::momentSample(in, shape);
}

// The number of people a run of `in` simulates (status 1 or 2 in period 0).
template <class P>
long long countSimulatedPeople(const typename P::Inputs& in) {
    const MomentSample people = peopleSample<P>(in);
    long long n = 0;
    for (char s : people.simulated) n += s != 0;
    return n;
}

template <class P>
class ProgramRunner final : public ModelRunner {
public:
    using Inputs = typename P::Inputs;
    using Results = typename P::Results;

    ProgramRunner(Inputs base, SolverKind solver, MomentGroups groups)
        : base_(std::move(base)),
          solver_(solver),
          groups_(momentGroups(groups)),
          names_(namedMoments(computeMoments(peopleSample<P>(base_), groups_)).names),
          people_(countSimulatedPeople<P>(base_)) {}

    std::string program() const override { return P::name; }
    const std::vector<std::string>& momentNames() const override { return names_; }
    bool hasParameter(const std::string& name) const override { return parameterSlot(P::name, name).has_value(); }
    double baseValue(const std::string& name) const override {
        Inputs copy = base_;
        return *element(copy, name);
    }
    long long simulatedPeople() const override { return people_; }
    const ::kestrune::MomentGroups& groups() const { return groups_; }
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
        RunSettings settings;
        settings.threads = threads;
        settings.solver = solver_;
        settings.ruleText = false;
        settings.messages = [](std::string_view) {};
        return P::run(in, settings);
    }

    // The moments of a run of `in`, in momentNames() order.
    NamedMoments momentsOf(const Inputs& in, const Results& results) const {
        NamedMoments m = namedMoments(computeMoments(P::momentSample(in, results), groups_));
        if (m.names != names_) throw InputError("the run's moments are not those of its sample");
        return m;
    }

    Evaluation evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                        int threads) const override {
        const auto start = std::chrono::steady_clock::now();
        Evaluation ev;
        try {
            const Inputs in = inputsAt(names, values);
            NamedMoments m = momentsOf(in, leanRun(in, threads));
            ev.moments = std::move(m.values);
            ev.cells = std::move(m.cells);
        } catch (...) {
            ev = refusedEvaluation(std::current_exception());
        }
        ev.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ev;
    }

    std::vector<double> simulatedCovarianceAt(const std::vector<std::string>& names, const std::vector<double>& values,
                                              int threads) const override {
        try {
            const Inputs in = inputsAt(names, values);
            const MomentSample sample = P::momentSample(in, leanRun(in, threads));
            BootstrapSettings bootstrap;
            bootstrap.threads = threads;
            const MomentDraws draws = momentBootstrapDraws(sample, groups_, bootstrap);
            if (draws.moments != static_cast<int>(names_.size())) return {};
            std::vector<int> all(names_.size());
            for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int>(k);
            return drawCovariance(draws, all).data;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {  // a run the model refuses: no covariance
            return {};
        }
    }

    // The moments of a run at the base parameters with the bootstrap
    // variance of each. Throws InputError when the model refuses the run.
    SimulatedMoments momentsWithVariances(int threads, const BootstrapSettings& bootstrap) const {
        const Results results = [&] {
            try {
                return leanRun(base_, threads);
            } catch (const std::exception&) {
                const Evaluation ev = refusedEvaluation(std::current_exception());
                throw InputError("the run at the base parameters ended with status " + std::to_string(ev.status) +
                                 ": " + ev.message);
            }
        }();
        const MomentSample sample = P::momentSample(base_, results);
        NamedMoments m = namedMoments(computeMoments(sample, groups_));
        SimulatedMoments out;
        out.draws = momentBootstrapDraws(sample, groups_, bootstrap);
        out.variances = drawVariances(out.draws);
        out.names = std::move(m.names);
        out.values = std::move(m.values);
        out.cells = std::move(m.cells);
        return out;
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
    SolverKind solver_;
    ::kestrune::MomentGroups groups_;
    std::vector<std::string> names_;
    long long people_;
};

}  // namespace kestrune::estimate
