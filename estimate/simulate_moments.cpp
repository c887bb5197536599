#include "estimate/simulate_moments.h"

#include <charconv>
#include <functional>
#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "driver/manifest.h"
#include "formats/tool_results.h"
#include "estimate/estimation_manifest.h"
#include "estimate/estimation_config.h"
#include "estimate/program_runner.h"

namespace kestrune::estimate {

namespace {

std::string number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

SimulatedMoments momentsAtBase(const std::string& program, const std::string& inputs, const std::string& solver,
                               const MomentGroups& groups, int threads, const BootstrapSettings& bootstrap) {
    const std::unique_ptr<ModelRunner> runner = makeModelRunner(program, inputs, solver, groups);
    return dynamic_cast<const ProgramRunner&>(*runner).momentsWithVariances(threads, bootstrap);
}

DataMoments dataMoments(const SimulatedMoments& m, long long minCell) {
    DataMoments data;
    for (std::size_t k = 0; k < m.names.size(); ++k) {
        std::string why;
        if (m.cells[k] < minCell)
            why = std::to_string(m.cells[k]) + " living person-periods, fewer than min_cell = " + std::to_string(minCell);
        else if (std::isnan(m.values[k]))
            why = "no value (nobody living in the cell)";
        else if (std::isnan(m.variances[k]))
            why = "no variance (fewer than two bootstrap draws give the cell a value)";
        else if (m.variances[k] == 0)
            why = "variance 0 (every draw gives the same value), so it carries no weight";
        if (!why.empty()) {
            data.warnings.push_back(m.names[k] + ": " + why + "; dropped");
            continue;
        }
        data.names.push_back(m.names[k]);
        data.values.push_back(m.values[k]);
        data.variances.push_back(m.variances[k]);
    }
    return data;
}

std::string dataMomentsCsv(const DataMoments& data) {
    std::string csv = "moment,value,variance\n";
    for (std::size_t k = 0; k < data.names.size(); ++k)
        csv += data.names[k] + "," + number(data.values[k]) + "," + number(data.variances[k]) + "\n";
    return csv;
}

void writeDataMoments(const DataMoments& data, const std::string& path, bool sync) {
    ToolResults out(ToolResults::forFile(path, {}, "", sync));
    out.write(out.plan().names.front(), dataMomentsCsv(data));
    out.commit();
}

std::vector<std::string> simulateMomentsInputs(const EstimationConfig& config) {
    // The data and the weights are the estimation's, not read here: OUT may
    // name the data file (a synthetic data set made anew).
    std::vector<std::string> files;
    for (const std::string& f : estimationReadFiles(config))
        if ((config.data.empty() || f != absolutePath(config.data)) &&
            (config.weights.empty() || f != absolutePath(config.weights)))
            files.push_back(f);
    return files;
}

void simulateMoments(const EstimationConfig& config, const std::string& outCsv, int threads,
                     const std::function<void(const std::string&)>& warn) {
    ToolResults out(ToolResults::forFile(outCsv, simulateMomentsInputs(config), "a file simulate-moments reads"));
    BootstrapSettings bootstrap;  // 1,000 draws of the people, a fixed seed: the same file every time
    bootstrap.threads = threads;
    const SimulatedMoments simulated =
        momentsAtBase(config.program, config.inputs, config.solver, config.groups, threads, bootstrap);
    const DataMoments data = dataMoments(simulated, config.minCell);
    for (const std::string& w : data.warnings) warn(w);
    out.write(out.plan().names.front(), dataMomentsCsv(data));
    out.commit();
}

}  // namespace kestrune::estimate
