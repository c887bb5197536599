#include "kestrune20/run.h"

#include "base/errors.h"
#include "driver/grid_top.h"
#include "driver/run_frame.h"
#include "driver/run_steps.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/grids.h"
#include "kestrune20/output_names.h"
#include "kestrune20/parameters.h"
#include "kestrune20/preferences.h"
#include "kestrune20/profiles.h"
#include "kestrune20/results.h"
#include "kestrune20/shocks.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

// Men, then women, each from the last period down, with the solver's messages.
void solvePolicies(Model& model, const RunSettings& settings, const Kernels& kernels, kestrune::RunReporter& report) {
    SolverWork work(model);
    if (kernels.solver != kestrune::SolverKind::exact)
        report.message("solver: %s\n", kestrune::solverName(kernels.solver));
    for (int g = 0; g < kSexes; ++g) {
        report.message("%s", g == 0 ? "Solving policy functions. Case of a single male \n "
                                    : "Solving policy functions. Case of a single female \n ");
        for (int t = kPeriods - 1; t >= 0; --t) {
            report.progress("solving", g * kPeriods + (kPeriods - 1 - t), kSexes * kPeriods,
                            "kestrune20: solving %s, period %2d\n", g == 0 ? "men" : "women", t);
            report.rethrowIfFailed();
            report.throwIfCancelled();
            kernels.solvePeriod(model, work, g, t, settings.cashBegin, settings.cashEnd);
            if (kernels.afterPeriod) kernels.afterPeriod(model, g, t);
        }
    }
}

}  // namespace

void buildSolverTables(Model& model) {
    makeShocks(model);
    buildUtilityTable(model);
    buildBequestTable(model);
    kestrune::taxBracketBases(model.tax.thresholds, model.tax.rates, model.tax.bases);
}

Kernels fastKernels() {
    Kernels k;
    k.solvePeriod = [](Model& model, SolverWork& work, int g, int t, int first, int last) {
        solvePeriod(model, work, g, t, first, last);
    };
    k.writeDecisionRules = [](const Model& model, const kestrune::RunOutput& output, kestrune::RunReporter& report) {
        writeDecisionRules(model, output, report.cancelFlag());
    };
    k.simulate = [](const Model& model, SimulationInputs& sim, const double* rorshk, SimulatedPanels& out,
                    int iSimmin, int iSimmax) { simulate(model, sim, rorshk, out, iSimmin, iSimmax); };
    return k;
}

Results run(const Inputs& inputs, const RunSettings& settings, const Kernels& kernels) {
    kestrune::RunScope scope(settings);
    kestrune::RunReporter& report = scope.report;
    const kestrune::RunOutput& output = scope.output;
    kestrune::requireGridRange("cash-on-hand grid", settings.cashBegin, settings.cashEnd, kCashPoints);
    checkInputs(inputs);

    auto model = std::make_unique<Model>();
    unpackParameters(*model, inputs.model);
    kestrune::checkShockInputs([&] { checkShockParameters(model->par); }, kAr1RefusedMessage, inputs.dir,
                               report);
    SimulationInputs sim = inputs.sample;  // the simulation changes the statuses and turns rorshk into returns
    checkSimulatedIndividuals(sim, model->par, inputs.dir);
    std::vector<std::string> textNames = textFileNames(settings.ruleText);
    if (kernels.solver == kestrune::SolverKind::continuous) textNames.push_back("accuracy.txt");
    output.prepare(kestrune::withExtraText(textNames, settings.record), panelFileNames());
    output.own(kestrune::withCallerFiles(allTextFileNames()), panelFileNames());

    makeGrids(*model);
    if (output.writesText()) writeGridFiles(*model, output);
    if (!periodCountMatches(model->par)) report.message("Incompatible timespans!!! \n");
    buildProfiles(*model, inputs.model);
    if (output.writesText()) writeParameterFile(*model, output, kernels.solver);
    buildSolverTables(*model);
    solvePolicies(*model, settings, kernels, report);
    report.throwIfCancelled();
    report.message("Finished with decision rules for singles \n ");

    const int numSim = model->par.numSim, numSimPeriods = model->par.numSimPeriods;
    SimulatedPanels panels = makeSimulatedPanels(model->par, sim);
    makeReturns(*model, sim.rorshk.data.data(), numSimPeriods + 1);
    report.message("simulation starts\n");
    report.progress("simulating", 0, numSim, "kestrune20: simulating %d individuals\n", numSim);
    report.message("iSimmin=%d iSimmax=%d \n", 0, numSim);
    if (kernels.simulate)
        kernels.simulate(*model, sim, sim.rorshk.data.data(), panels, 0, numSim);
    else
        simulate(*model, sim, sim.rorshk.data.data(), panels, 0, numSim);
    report.throwIfCancelled();
    report.warning(kestrune::gridTopWarning(
        "kestrune20", "cash on hand reaches", "cash-on-hand grid", model->xA[kCashPoints - 1],
        kestrune::gridTopReach(panels.cohsim.matrix(), panels.mssim2.matrix(), sim.agesim96, numSim, numSimPeriods,
                               model->xA[kCashPoints - 1])));

    if (output.writesText()) {
        report.progress("writing text results", 0, 1, "kestrune20: writing text results to %s\n",
                        output.textDir().c_str());
        writeProfiles(*model, output);
        if (settings.ruleText) kernels.writeDecisionRules(*model, output, report);
        report.throwIfCancelled();
        if (kernels.reportSolve) kernels.reportSolve(*model, output);
        writeSimulationText(*model, panels, sim, output);
    }
    if (output.writesPanels()) {
        report.progress("writing panels", 0, 1, "kestrune20: writing simulated panels to %s\n",
                        output.panelDir().c_str());
        for (const PanelFile& f : kPanelFiles) output.panel(f.file, (panels.*f.panel).matrix());
    }
    report.rethrowIfFailed();
    report.throwIfCancelled();
    kestrune::writeExtraText(output, settings.record);
    kestrune::commitResults(output, report, "kestrune20");
    report.message("%s", kestrune::elapsedMessage(kestrune::processMilliseconds() - scope.startMs).c_str());

    return kestrune::collectResults(numSim, numSimPeriods, panels, kPanelFiles, std::move(model),
                                    settings.keepTables);
}

}  // namespace kestrune20
