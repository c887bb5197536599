#include "estimate/model_runner.h"

#include <new>

#include "base/errors.h"
#include "formats/termination.h"
#include "estimate/kestrune20_runner.h"
#include "estimate/kestrune45_runner.h"
#include "estimate/runner_parameters.h"
#include "shell/model_registry.h"

namespace kestrune::estimate {

std::optional<ParameterSlot> parameterSlot(const std::string& program, const std::string& name) {
    const std::size_t dot = name.find('.');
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

Evaluation refusedEvaluation(const std::exception_ptr& error) {
    Evaluation ev;
    try {
        std::rethrow_exception(error);
    } catch (const RunExit& e) {
        // The program's own text before it exits ("getUtility(): passed nu==0, exiting.\n").
        ev.status = e.status;
        ev.message = e.what();
    } catch (const ResourceError& e) {
        ev.status = kResourceStatus;
        ev.message = e.what();
    } catch (const std::bad_alloc&) {
        ev.status = kResourceStatus;
        ev.message = "out of memory";
    } catch (const std::exception& e) {
        ev.status = 2;
        ev.message = e.what();
    } catch (...) {
        ev.status = 2;
        ev.message = "unknown error";
    }
    while (!ev.message.empty() && (ev.message.back() == '\n' || ev.message.back() == ' ')) ev.message.pop_back();
    return ev;
}

std::unique_ptr<ModelRunner> makeModelRunner(const std::string& program, const std::string& inputs,
                                             const std::string& solver, const MomentGroups& groups) {
    SolverKind kind;
    if (!parseSolverName(solver, kind))
        throw InputError("solver: is \"" + solver + "\"; it takes " + solverNameList());
    if (program == "kestrune45") return makeKestrune45Runner(inputs, kind, groups);
    if (program == "kestrune20") return makeKestrune20Runner(inputs, kind, groups);
    throw InputError("program: is \"" + program + "\"; it takes \"kestrune45\" or \"kestrune20\"");
}

}  // namespace kestrune::estimate
