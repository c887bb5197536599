/*
 * Resolves the names a user writes, of parameters, solvers and programs, against the model's
 * description. A parameter is looked up in the vector inputs, and the solver name is parsed before
 * any runner is built.
 */
#include "estimate/model_runner.h"

#include "base/errors.h"
#include "estimate/program_runner.h"
#include "estimate/runner_parameters.h"
#include "shell/program_registry.h"

namespace kestrune::estimate {

std::optional<ParameterSlot> parameterSlot(const std::string& program, const std::string& name) {
    const std::size_t dot = name.find('.');
    // "a.b" searches only the file with stem a for key b; a bare "b" searches every vector file
    // and the first match wins.
    const std::string table = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
    for (const InputFileDescription& v : modelDescription(program).inputs) {
        if (v.group != InputGroup::vector || (!table.empty() && table != stemOf(v.file))) continue;
        for (std::size_t e = 0; e < v.elements.size(); ++e)
            if (key == v.elements[e].key && v.elements[e].kind == ElementKind::finite)
                return ParameterSlot{v.file, e};
    }
    return std::nullopt;
}

std::unique_ptr<ModelRunner> makeModelRunner(const std::string& program, const std::string& inputs,
                                             const std::string& solver, const MomentGroups& groups) {
    SolverKind kind;
    // Checked first, so a wrong solver name is reported before the inputs are read.
    if (!parseSolverName(solver, kind))
        throw InputError("solver: is \"" + solver + "\"; it takes " + solverNameList());
    return makeProgramRunner(program, inputs, kind, groups);
}

}  // namespace kestrune::estimate
