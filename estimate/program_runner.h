// The model runner of a program, whichever it is (shell/program_registry.h):
// the base inputs from a named-input TOML file or an input directory,
// parameters set by name on a copy of them, a lean run in process and the
// run's moments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/run_frame.h"
#include "driver/run_settings.h"
#include "numerics/moments.h"
#include "estimate/model_runner.h"
#include "estimate/simulate_moments.h"
#include "shell/program_registry.h"

namespace kestrune::estimate {

// The moment code's groups of the estimator's.
::kestrune::MomentGroups momentGroups(const MomentGroups& groups);

// The inputs of `program` from `path`: an input directory (read as the
// program reads it) or a named-input TOML file (read as kestrune-inputs make
// reads it), checked as a run checks them. Throws InputError naming the path
// and the fault.
ProgramInputs loadBaseInputs(const ProgramEntry& program, const std::string& path);

class ProgramRunner final : public ModelRunner {
public:
    ProgramRunner(const ProgramEntry& program, ProgramInputs base, SolverKind solver, MomentGroups groups);

    std::string program() const override { return program_.name(); }
    const std::vector<std::string>& momentNames() const override { return names_; }
    bool fixedBySample(std::size_t moment) const override { return moment < fixed_.size() && fixed_[moment]; }
    bool hasParameter(const std::string& name) const override;
    double baseValue(const std::string& name) const override;
    long long simulatedPeople() const override { return people_; }
    Evaluation evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                        int threads) const override;
    std::vector<double> simulatedCovarianceAt(const std::vector<std::string>& names, const std::vector<double>& values,
                                              int threads) const override;

    const ProgramEntry& entry() const { return program_; }
    const ::kestrune::MomentGroups& groups() const { return groups_; }
    const ProgramInputs& baseInputs() const { return base_; }

    // A copy of the base inputs with names[k] set to values[k]. Throws
    // InputError for a name that is no parameter.
    ProgramInputs inputsAt(const std::vector<std::string>& names, const std::vector<double>& values) const;

    // The run of `in` that writes nothing: no text results, no panels, its
    // messages dropped; its results (the panels) in memory.
    ProgramResults leanRun(const ProgramInputs& in, int threads) const;

    // The moments of a run of `in`, in momentNames() order.
    NamedMoments momentsOf(const ProgramInputs& in, const ProgramResults& results) const;

    // The moments of a run at the base parameters with the bootstrap
    // variance of each. Throws InputError when the model refuses the run.
    SimulatedMoments momentsWithVariances(int threads, const BootstrapSettings& bootstrap) const;

private:
    // The element of `in` that holds parameter `name`.
    double* element(ProgramInputs& in, const std::string& name) const;

    const ProgramEntry& program_;
    ProgramInputs base_;
    SolverKind solver_;
    ::kestrune::MomentGroups groups_;
    std::vector<std::string> names_;
    std::vector<char> fixed_;  // by moment: fixedBySample
    long long people_;
};

// The runner of `program` over `inputs` (a named-input TOML file or an input
// directory) with the simulation's solver. Throws InputError naming what is
// wrong (unknown program, unreadable inputs).
std::unique_ptr<ProgramRunner> makeProgramRunner(const std::string& program, const std::string& inputs,
                                                 SolverKind solver, const MomentGroups& groups);

}  // namespace kestrune::estimate
