#include "estimate/simulate_moments.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>

#include "base/errors.h"
#include "driver/manifest.h"
#include "formats/csv_writer.h"
#include "formats/tool_results.h"
#include "estimate/estimation_manifest.h"
#include "estimate/estimation_config.h"
#include "estimate/moment_covariance.h"
#include "estimate/program_runner.h"

namespace kestrune::estimate {

SimulatedMoments momentsAtBase(const std::string& program, const std::string& inputs, const std::string& solver,
                               const MomentGroups& groups, int threads, const BootstrapSettings& bootstrap) {
    const std::unique_ptr<ModelRunner> runner = makeModelRunner(program, inputs, solver, groups);
    return dynamic_cast<const ProgramRunner&>(*runner).momentsWithVariances(threads, bootstrap);
}

namespace {

// A median whose bootstrap draws mostly land on its own value, bit for bit:
// the cell's middle sits on a mass point (the floor's cash on hand, zero
// assets), where the bootstrap sees the median stay put while another sample
// with a little less or more of the cell on the point moves it far.
std::string massPointWarning(const SimulatedMoments& m, std::size_t k) {
    if (m.names[k].rfind("median", 0) != 0 || m.draws.draws == 0) return "";
    int same = 0, valued = 0;
    for (int b = 0; b < m.draws.draws; ++b) {
        const double v = m.draws.values[static_cast<std::size_t>(b) * m.draws.moments + k];
        if (std::isnan(v)) continue;
        ++valued;
        if (v == m.values[k]) ++same;
    }
    if (valued == 0 || same < kMassPointShare * valued) return "";
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s: its value %.6g recurs in %.0f%% of the bootstrap draws (a mass point of the cell, such as the "
                  "floor): its variance understates how it moves between samples; consider leaving it out",
                  m.names[k].c_str(), m.values[k], 100.0 * same / valued);
    return line;
}

}  // namespace

DataMoments dataMoments(const SimulatedMoments& m, long long minCell) {
    DataMoments data;
    std::vector<int> kept;
    for (std::size_t k = 0; k < m.names.size(); ++k) {
        const std::string why = momentDropReason(m.values[k], m.variances[k], m.cells[k], minCell);
        if (!why.empty()) {
            data.warnings.push_back(m.names[k] + ": " + why + "; dropped");
            continue;
        }
        kept.push_back(static_cast<int>(k));
        if (const std::string mass = massPointWarning(m, k); !mass.empty()) data.warnings.push_back(mass);
        data.names.push_back(m.names[k]);
        data.values.push_back(m.values[k]);
        data.variances.push_back(m.variances[k]);
    }
    data.covariance = drawCovariance(m.draws, kept);
    return data;
}

std::string dataMomentsCsv(const DataMoments& data) {
    std::string csv = "moment,value,variance\n";
    for (std::size_t k = 0; k < data.names.size(); ++k)
        csv += csvLine({data.names[k], csvNumber(data.values[k]), csvNumber(data.variances[k])});
    return csv;
}

ToolResultsPlan dataMomentsPlan(const std::string& path, std::vector<std::string> inputs, std::string what,
                                bool sync) {
    ToolResultsPlan plan = ToolResults::forFile(path, std::move(inputs), std::move(what), sync);
    plan.names.push_back(std::filesystem::path(covariancePath(plan.names.front())).filename().string());
    return plan;
}

void writeDataMoments(ToolResults& out, const DataMoments& data) {
    out.write(out.plan().names[0], dataMomentsCsv(data));
    out.write(out.plan().names[1], momentCovarianceCsv({data.names, data.covariance}));
    out.commit();
}

void writeDataMoments(const DataMoments& data, const std::string& path, bool sync) {
    ToolResults out(dataMomentsPlan(path, {}, "", sync));
    writeDataMoments(out, data);
}

std::vector<std::string> simulateMomentsInputs(const EstimationConfig& config) {
    // The data, its covariance and the weights are the estimation's, not read
    // here: OUT may name the data file (a synthetic data set made anew).
    const auto own = [](const std::string& f, const std::string& given) {
        return !given.empty() && f == absolutePath(given);
    };
    std::vector<std::string> files;
    for (const std::string& f : estimationReadFiles(config))
        if (!own(f, config.data) && !own(f, config.weights) && !own(f, config.dataCovariance)) files.push_back(f);
    return files;
}

void simulateMoments(const EstimationConfig& config, const std::string& outCsv, int threads,
                     const std::function<void(const std::string&)>& warn) {
    ToolResults out(dataMomentsPlan(outCsv, simulateMomentsInputs(config), "a file simulate-moments reads", true));
    BootstrapSettings bootstrap;  // 1,000 draws of the people, a fixed seed: the same file every time
    bootstrap.threads = threads;
    const SimulatedMoments simulated =
        momentsAtBase(config.program, config.inputs, config.solver, config.groups, threads, bootstrap);
    const DataMoments data = dataMoments(simulated, config.minCell);
    for (const std::string& w : data.warnings) warn(w);
    writeDataMoments(out, data);
}

}  // namespace kestrune::estimate
