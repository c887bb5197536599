#include "estimate/simulate_moments.h"

#include <functional>
#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "formats/output_stage.h"
#include "estimate/estimation_config.h"
#include "estimate/moment_covariance.h"
#include "estimate/program_runner.h"

namespace kestrune::estimate {

SimulatedMoments momentsAtBase(const std::string& program, const std::string& inputs, const std::string& solver,
                               const MomentGroups& groups, int threads, const BootstrapSettings& bootstrap) {
    const std::unique_ptr<ModelRunner> runner = makeModelRunner(program, inputs, solver, groups);
    return dynamic_cast<const ProgramRunner&>(*runner).momentsWithVariances(threads, bootstrap);
}

DataMoments dataMoments(const SimulatedMoments& m, long long minCell) {
    DataMoments data;
    std::vector<int> kept;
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
        kept.push_back(static_cast<int>(k));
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
        csv += data.names[k] + "," + shortestNumber(data.values[k]) + "," + shortestNumber(data.variances[k]) + "\n";
    return csv;
}

void writeDataMoments(const DataMoments& data, const std::string& path, bool sync) {
    const std::filesystem::path p(path);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    const std::string name = p.filename().string();
    if (name.empty() || name == "." || name == "..") throw FileError(path, "is no file name");
    OutputStage stage(StageOptions{.sync = sync, .afterFirstRename = {}});
    const std::string covName = std::filesystem::path(covariancePath(name)).filename().string();
    stage.addDirectory(dir, {name, covName});
    const std::string csv = dataMomentsCsv(data);
    const std::string cov = momentCovarianceCsv({data.names, data.covariance});
    for (const auto& [file, text] : {std::pair{&name, &csv}, std::pair{&covName, &cov}}) {
        StagedFile& staged = stage.create(dir, *file);
        staged.write(text->data(), text->size());
        staged.finish();
    }
    stage.commit();
}

void simulateMoments(const EstimationConfig& config, const std::string& outCsv, int threads,
                     const std::function<void(const std::string&)>& warn) {
    BootstrapSettings bootstrap;  // 1,000 draws of the people, a fixed seed: the same file every time
    bootstrap.threads = threads;
    const SimulatedMoments simulated =
        momentsAtBase(config.program, config.inputs, config.solver, config.groups, threads, bootstrap);
    const DataMoments data = dataMoments(simulated, config.minCell);
    for (const std::string& w : data.warnings) warn(w);
    writeDataMoments(data, outCsv);
}

}  // namespace kestrune::estimate
