#include "kestrune45/run.h"

#include "driver/accuracy.h"
#include "base/errors.h"
#include "driver/grid_top.h"
#include "numerics/interp.h"
#include "driver/run_frame.h"
#include "driver/run_steps.h"
#include "kestrune45/continuous_solver.h"
#include "kestrune45/euler_errors.h"
#include "kestrune45/grids.h"
#include "kestrune45/output_names.h"
#include "kestrune45/parameters.h"
#include "kestrune45/preferences.h"
#include "kestrune45/profiles.h"
#include "kestrune45/results.h"
#include "kestrune45/shocks.h"
#include "kestrune45/simulation.h"

namespace kestrune45 {

namespace {

double firstOrZero(const kestrune::Matrix& m) { return m.data.empty() ? 0.0 : m.data[0]; }

}  // namespace

void solvePolicies(Model& model, const Kernels& kernels, int aLo, int aHi, int rank, kestrune::RunReporter& report) {
    AgeScratch scratch;
    requireCurvatures(model.par);  // nothing inside the solver's parallel loops throws
    const char* solverNote = kernels.solver == kestrune::SolverKind::exact ? "" : " (continuous)";
    for (int g = 0; g < kSexes; ++g) {
        report.message(g == 0 ? "Solving policy functions. Case of a male (rank==%d).\n"
                              : "Solving policy functions. Case of a female (rank==%d).\n",
                       rank);
        for (int t = kLastAge; t >= 0; --t) {
            report.progress("solving", g * kAges + (kLastAge - t), kSexes * kAges,
                            "kestrune45: solving %s, age index %d%s\n", g == 0 ? "men" : "women", t, solverNote);
            report.rethrowIfFailed();
            report.throwIfCancelled();
            kernels.solveAge(model, g, t, aLo, aHi, scratch);
            if (kernels.afterAge) kernels.afterAge(model, g, t);
        }
    }
}

Kernels fastKernels() {
    Kernels k;
    k.solveAge = [](Model& model, int g, int t, int aLo, int aHi, AgeScratch& scratch) {
        solveAge(model, g, t, aLo, aHi, scratch);
    };
    k.writeDecisionRules = [](const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report) {
        writeDecisionRules(model, output, report);
    };
    k.simulate = [](const Model& model, SimulationInputs& in, SimulationPanels& out, int iSimmin, int iSimmax) {
        simulate(model, in, out, iSimmin, iSimmax);
    };
    return k;
}

Kernels continuousKernels() {
    Kernels k = fastKernels();
    k.solver = kestrune::SolverKind::continuous;
    // Its own work tables, made for each age (a megabyte; nothing shared
    // between runs).
    k.solveAge = [](Model& model, int g, int t, int aLo, int aHi, AgeScratch&) {
        const auto scratch = std::make_unique<ContinuousScratch>();
        solveAgeContinuous(model, g, t, aLo, aHi, *scratch);
    };
    k.reportSolve = [](const Model& model, const kestrune::RunOutput& output) {
        kestrune::writeAccuracyReport(*output.text("accuracy.txt"),
                                      "kestrune45, continuous solver: Euler-equation errors", eulerErrors(model));
    };
    return k;
}

Results run(const Inputs& inputs, const RunSettings& settings, const Kernels& kernels) {
    kestrune::RunScope scope(settings);
    const long long startMs = scope.startMs;
    kestrune::RunReporter& report = scope.report;
    const kestrune::RunOutput& output = scope.output;
    const int rank = settings.rank;
    kestrune::requireGridRange("asset-grid", settings.assetBegin, settings.assetEnd, kAssetPoints);
    checkInputs(inputs);
    std::vector<std::string> textNames = textFileNames(settings.ruleText);
    if (kernels.solver == kestrune::SolverKind::continuous) textNames.push_back("accuracy.txt");
    output.prepare(kestrune::withExtraText(textNames, settings.record), panelFileNames());
    output.own(kestrune::withCallerFiles(allTextFileNames()), panelFileNames());

    std::unique_ptr<kestrune::TextWriter> logFile, timeStamp, errorFile;
    if (output.writesText()) {
        logFile = output.text("c_logoutput.txt");
        timeStamp = output.text("timeStamp.txt");
        errorFile = output.text("erroroutput.txt");
        timeStamp->printf("ID: %f\n", static_cast<double>(startMs));
    }

    auto model = std::make_unique<Model>();
    unpackParameters(*model, inputs.model);
    kestrune::checkShockInputs([&] { checkShockParameters(model->par); }, kAr1RefusedMessage, inputs.dir,
                               report);
    if (logFile) writeParameterLog(*model, *logFile);
    const int numSim = model->par.numSim, numSimPeriods = model->par.numSimPeriods;

    // The sample's histories as the simulation changes them (the statuses).
    SampleInputs sample = inputs.sample;
    auto view = [&](kestrune::Matrix& m) { return kestrune::rowPointers(m.data.data(), numSimPeriods + 1, numSim); };
    SimulationInputs sim{sample.ztacdfsim96.data.data(), sample.pisim96.data.data(), sample.agesim96.data.data(),
                         sample.asim96.data.data(),      view(sample.healsimh),      view(sample.healsimw),
                         view(sample.marstatsimptr),     view(sample.xicdfsim),      view(sample.epscdfsim)};
    const int iSimmin = 0, iSimmax = numSim;
    prepareStatuses(*model, sim, iSimmin, iSimmax);
    checkSimulationInputs(*model, sim, iSimmin, iSimmax);

    makeGrids(*model, 2.0);
    if (output.writesText()) {
        writeGridFiles(*model, output);
        writeDimensionRecord(*logFile);
        if (kernels.solver != kestrune::SolverKind::exact)
            logFile->printf("solver: %s\n", kestrune::solverName(kernels.solver));
    }
    buildProfiles(*model, inputs.model);
    if (output.writesText()) {
        writeTimespanCheck(inputs.model.agevec.data.data(), *errorFile);
        writeParameterEcho(*model, output, kernels.solver);
    }
    discretiseShocks(*model);
    if (output.writesText()) writeShockFiles(*model, output);
    prepareSolverTables(*model);

    model->allocateRules();
    solvePolicies(*model, kernels, settings.assetBegin, settings.assetEnd, rank, report);
    report.throwIfCancelled();
    if (kernels.reportSolve && output.writesText()) kernels.reportSolve(*model, output);
    report.message("Finished with decision rules for singles (rank==%d).\n", rank);

    SimulationPanels panels = makePanels(numSim, numSimPeriods);
    report.message("simulation starts for rank=%d\n", rank);
    report.message("Rank=%d, iSimmin=%d iSimmax=%d \n", rank, iSimmin, iSimmax);
    if (kernels.simulate)
        kernels.simulate(*model, sim, panels, iSimmin, iSimmax);
    else
        simulate(*model, sim, panels, iSimmin, iSimmax);
    report.throwIfCancelled();
    report.progress("simulating", iSimmax - iSimmin, iSimmax - iSimmin, "kestrune45: simulated %d individuals\n",
                    iSimmax - iSimmin);
    report.message("Simulation ends for rank=%d\n", rank);
    report.warning(kestrune::gridTopWarning(
        "kestrune45", "assets reach", "asset grid", model->aA[kAssetPoints - 1],
        kestrune::gridTopReach(panels.asstsim.matrix(), panels.mssim2.matrix(), sample.agesim96, numSim,
                               numSimPeriods, model->aA[kAssetPoints - 1])));

    const double status00 = firstOrZero(sample.marstatsimptr);
    auto diagnostics = [&] {
        report.message("marstatsimptr.data[0] is %f\n", status00);
        report.message("marstatsimMat[0][0] is %f\n", numSim > 0 ? sim.marstatsimMat[0][0] : 0.0);
    };
    report.message("Postreduce.\n");
    diagnostics();

    if (output.writesText()) {
        writeProfiles(*model, output);
        if (settings.ruleText) kernels.writeDecisionRules(*model, output, report);
        writeSimulationText(panels, sim, numSim, numSimPeriods, output);
        report.throwIfCancelled();
        report.progress("writing text results", 1, 1, "kestrune45: text results written\n");
    }
    if (output.writesPanels()) {
        for (const PanelFile& f : kPanelFiles) output.panel(f.file, (panels.*f.panel).matrix());
        report.progress("writing panels", 1, 1, "kestrune45: simulated panels written\n");
    }
    report.rethrowIfFailed();
    report.throwIfCancelled();

    const std::string elapsed = kestrune::elapsedMessage(kestrune::processMilliseconds() - startMs);
    report.message("%s", elapsed.c_str());
    if (timeStamp) timeStamp->text(elapsed);
    report.message("Postprinting.\n");
    diagnostics();

    if (output.writesText()) {
        timeStamp->commit();
        logFile->commit();
        errorFile->commit();
    }
    kestrune::writeExtraText(output, settings.record);
    kestrune::commitResults(output, report, "kestrune45");

    return kestrune::collectResults(numSim, numSimPeriods, panels, kPanelFiles, std::move(model),
                                    settings.keepTables);
}

}  // namespace kestrune45
