/*
 * Carries one estimation from its plan to its committed files. Planning comes first, so input
 * refused there leaves no output directory behind. The log and the results plan are then built
 * from the plan, the estimation runs, and the results are committed together. Warnings go both to
 * the display and to the results.
 */
#include "estimate/estimate_command.h"

#include <omp.h>

#include <chrono>

#include "formats/same_file.h"
#include "formats/tool_results.h"
#include "driver/run_frame.h"
#include "formats/text_writer.h"
#include "shell/tool_options.h"
#include "estimate/estimation_manifest.h"
#include "estimate/evaluation_log.h"
#include "estimate/progress.h"
#include "estimate/results_files.h"

namespace kestrune::estimate {

EstimationResult estimateCommand(const EstimationConfig& config, const ModelRunner& runner,
                                 const CommandOptions& options) {
    const auto begin = std::chrono::steady_clock::now();
    EstimationProgress progress(options.progress, options.progressInPlace);
    std::vector<std::string> warnings;
    // Holds references to warnings and progress and is passed on in run.warn, so both must outlive
    // runEstimation.
    const WarningFn warn = [&](const std::string& w) {
        warnings.push_back(w);
        progress.warn(w);
    };
    EstimationPlan plan = planEstimation(config, runner, warn);

    createDirectories(config.output);
    ToolResults out(estimationResultsPlan(config, plan.targets, options.sync));
    const std::string logPath = joinPath(config.output, kEvaluationLogName);
    refuseOutputOverInputs(logPath, estimationReadFiles(config), "a file the estimation reads");
    EvaluationLog log(logPath, plan.parameters.names, runner.momentNames(), options.resume, estimationConfiguration(config));

    EstimationRun run;
    // A count of 0 on the command line is a choice (all threads) and overrides the TOML; only a
    // negative one falls back to it.
    run.threads = options.threads >= 0 ? options.threads : config.threads;
    run.log = &log;
    run.warn = warn;
    run.progress = [&progress](const EvaluationReport& r) { progress.show(r); };
    run.batch = options.batch;
    run.starts = options.starts;
    // The plan is moved away here, so whatever reads its targets or names has to be built earlier.
    const EstimationResult result = runEstimation(config, runner, std::move(plan), run);
    progress.finish();
    // Diagnostics are only displayed here; writeResults finds them in result, not in warnings.
    for (const std::string& d : result.diagnostics) progress.warn(d);

    RunFacts facts;
    facts.program = config.program;
    facts.algorithm = algorithmName(config.optimiser.algorithm);
    facts.threads = run.threads;
    facts.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    writeResults(out, result, facts, warnings);
    if (options.manifest) {
        Manifest m = *options.manifest;
        m.threads = run.threads > 0 ? run.threads : omp_get_max_threads();
        m.finished = utcTimestamp();
        m.exitStatus = options.strict && !result.diagnostics.empty() ? kStrictExitStatus : 0;
        out.write(kManifestFile, manifestJson(m));
    }
    out.commit();
    log.checkpoint();
    return result;
}

}  // namespace kestrune::estimate
