#include "estimate/estimate_command.h"

#include <omp.h>

#include <chrono>

#include "formats/output_stage.h"
#include "driver/run_frame.h"
#include "formats/text_writer.h"
#include "shell/tool_options.h"
#include "estimate/evaluation_log.h"
#include "estimate/progress.h"
#include "estimate/results_files.h"

namespace kestrune::estimate {

EstimationResult estimateCommand(const EstimationConfig& config, const ModelRunner& runner,
                                 const CommandOptions& options) {
    const auto begin = std::chrono::steady_clock::now();
    EstimationProgress progress(options.progress, options.progressInPlace);
    std::vector<std::string> warnings;
    const WarningFn warn = [&](const std::string& w) {
        warnings.push_back(w);
        progress.warn(w);
    };
    EstimationPlan plan = planEstimation(config, runner, warn);

    createDirectories(config.output);
    StageOptions staging;
    staging.sync = options.sync;
    OutputStage stage(staging);
    std::vector<std::string> names = resultFileNames(plan.targets);
    names.push_back(kManifestFile);  // listed always: an earlier estimation's would describe other results
    stage.addDirectory(config.output, names);
    EvaluationLog log(joinPath(config.output, kEvaluationLogName), plan.names, runner.momentNames(), options.resume);

    EstimationRun run;
    run.threads = options.threads >= 0 ? options.threads : config.threads;
    run.log = &log;
    run.warn = warn;
    run.progress = [&progress](const EvaluationReport& r) { progress.show(r); };
    run.batch = options.batch;
    run.starts = options.starts;
    const EstimationResult result = runEstimation(config, runner, std::move(plan), run);
    progress.finish();
    for (const std::string& d : result.diagnostics) progress.warn(d);

    RunFacts facts;
    facts.program = config.program;
    facts.algorithm = algorithmName(config.optimiser.algorithm);
    facts.threads = run.threads;
    facts.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    writeResults(stage, config.output, result, facts, warnings);
    if (options.manifest) {
        Manifest m = *options.manifest;
        m.threads = run.threads > 0 ? run.threads : omp_get_max_threads();
        m.finished = utcTimestamp();
        m.exitStatus = options.strict && !result.diagnostics.empty() ? kStrictExitStatus : 0;
        writeTextFile(stage, config.output, kManifestFile, manifestJson(m));
    }
    stage.commit();
    return result;
}

}  // namespace kestrune::estimate
