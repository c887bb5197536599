/*
 * Turns a finished EstimationResult into text, CSV tables and a readable summary, and hands each
 * text to the ToolResults stage. Apart from the confidence limits, the statistics are read from
 * the result and only formatted here. estimationResultsPlan comes first, since the stage is built
 * from a plan, and it claims the names listed by resultFileNames; writeResults later stages
 * contents under those same names. The two lists are kept by hand, so a new result file has to be
 * added to both. The matrix tables all go through matrixCsv.
 */
#include "estimate/results_files.h"

#include <cmath>
#include <cstdio>

#include "driver/manifest.h"
#include "formats/csv_writer.h"
#include "formats/text_writer.h"
#include "estimate/distributions.h"
#include "estimate/estimation_manifest.h"
#include "estimate/moment_plots.h"

namespace kestrune::estimate {

namespace {

// The format must take exactly one double. snprintf cuts the text at 63 characters, so a "%.1f" of
// an enormous value loses its tail instead of overrunning the buffer.
std::string fixed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

// Works from the targets alone, so the names can be claimed before any result exists. The plots
// add names that depend on the moments, which is why the list differs between estimations.
std::vector<std::string> resultFileNames(const MomentTargets& targets) {
    std::vector<std::string> names = {"estimates.csv",         "estimates_cov.csv", "moments.csv",
                                      "sensitivity.csv",       "sensitivity_unscaled.csv",
                                      "sensitivity_drop.csv",  "summary.txt"};
    for (const std::string& f : plotFileNames(targets.names)) names.push_back(f);
    return names;
}

std::string estimatesCsv(const EstimationResult& r) {
    std::string t = "parameter,estimate,std_error,start,lower,upper,ci_lower,ci_upper\n";
    // The level is split evenly over both tails: with ciLevel 0.95 the argument is 0.5 + 0.475 =
    // 0.975, and z is about 1.96.
    const double z = normalQuantile(0.5 + r.ciLevel / 2);
    for (std::size_t k = 0; k < r.parameters.names.size(); ++k) {
        const double se = r.inference.standardErrors[k];
        // The interval is the plain symmetric one, estimate plus or minus z standard errors. It is
        // not cut at the parameter's bounds, so ci_lower may lie below lower and ci_upper above
        // upper.
        t += csvLine({r.parameters.names[k], csvNumber(r.estimate[k]), csvNumber(se), csvNumber(r.parameters.start[k]),
                      csvNumber(r.parameters.lower[k]), csvNumber(r.parameters.upper[k]), csvNumber(r.estimate[k] - z * se),
                      csvNumber(r.estimate[k] + z * se)});
    }
    return t;
}

std::string estimatesCovCsv(const EstimationResult& r) {
    return matrixCsv("parameter", r.parameters.names, r.parameters.names, r.inference.covariance);
}

std::string momentsCsv(const EstimationResult& r) {
    std::string t = "moment,data,fitted,variance,weight\n";
    for (std::size_t j = 0; j < r.targets.names.size(); ++j) {
        const int i = static_cast<int>(j);
        // Only the diagonal of the weight matrix fits in this table; under a weight with elements
        // off the diagonal, the column does not show the whole weighting.
        t += csvLine({r.targets.names[j], csvNumber(r.targets.data[j]), csvNumber(r.fitted[j]),
                      csvNumber(r.targets.variances[j]), csvNumber(r.targets.weights(i, i))});
    }
    return t;
}

// The matrix must have at least as many rows and columns as there are names, and in the same
// order, because values are paired with names by index alone. With no rows the table is just its
// header.
std::string matrixCsv(const std::string& corner, const std::vector<std::string>& rows,
                      const std::vector<std::string>& columns, const DenseMatrix& m) {
    std::vector<std::string> line{corner};
    line.insert(line.end(), columns.begin(), columns.end());
    std::string t = csvLine(line);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The assignment drops the previous line's cells, so each row starts again from its name.
        line = {rows[i]};
        for (std::size_t j = 0; j < columns.size(); ++j) line.push_back(csvNumber(m(static_cast<int>(i), static_cast<int>(j))));
        t += csvLine(line);
    }
    return t;
}

std::string sensitivityCsv(const EstimationResult& r) {
    return matrixCsv("parameter", r.parameters.names, r.targets.names, r.inference.scaledSensitivity);
}

std::string summaryText(const EstimationResult& r, const RunFacts& facts, const std::vector<std::string>& warnings) {
    const Inference& inf = r.inference;
    const std::size_t m = r.targets.names.size(), k = r.parameters.names.size();
    std::string t = "kestrune-estimate: " + facts.program + ", " + std::to_string(k) + " parameter" +
                    (k == 1 ? "" : "s") + ", " + std::to_string(m) + " moment" + (m == 1 ? "" : "s") + "\n\n";
    t += "parameter            estimate         std_error\n";
    for (std::size_t i = 0; i < k; ++i) {
        char line[160];
        // The name is padded to 16 characters but not cut there; a longer one pushes that row's
        // numbers to the right.
        std::snprintf(line, sizeof line, "%-16s %14.8g %17.8g\n", r.parameters.names[i].c_str(), r.estimate[i],
                      inf.standardErrors[i]);
        t += line;
    }
    t += "\ncriterion: " + fixed("%.10g", r.criterion) + "\n";
    // Zero degrees of freedom has two causes, told apart below by comparing the counts. With the
    // optimal weight, 5 moments and 3 parameters leave 2 degrees; with another weight the degrees
    // are the rank of the deviations' covariance, so they can be 0 even when there are more
    // moments than parameters.
    if (inf.degreesOfFreedom > 0)
        t += "over-identification test: J = " + fixed("%.6g", inf.j) + " with " +
             std::to_string(inf.degreesOfFreedom) + " degrees of freedom, p-value " + fixed("%.4g", inf.pValue) +
             (inf.test == OverIdentificationTest::optimal
                  ? " (Hansen's J with the optimal weight, against chi-square(M - K))\n"
                  : " (the deviations in the generalised inverse of their covariance, against chi-square of its "
                    "rank)\n");
    else
        t += m <= k ? "over-identification test: none (as many parameters as moments)\n"
                    : "over-identification test: none (the deviations' covariance has rank 0)\n";
    t += "evaluations: " + std::to_string(r.evaluations) + " (" + std::to_string(r.runs) + " run now, " +
         std::to_string(r.replayed) + " taken from the log, " + std::to_string(r.failed) + " refused by the model)\n";
    t += "wall time: " + fixed("%.1f", facts.wallSeconds) + " s\n";
    t += "optimizer: " + facts.algorithm + ", " + std::to_string(r.starts) + " start" + (r.starts == 1 ? "" : "s") +
         "; best from start " + std::to_string(r.bestStart) + ", stop reason: " + r.stopReason + "\n";
    // With no iterations the line is left out altogether, and the summary then does not report
    // gaussNewtonStop.
    if (r.gaussNewtonIterations > 0)
        t += "Gauss-Newton after the search: " + std::to_string(r.gaussNewtonIterations) + " iteration" +
             (r.gaussNewtonIterations == 1 ? "" : "s") + ", " + std::to_string(r.gaussNewtonMoves) +
             " to a better point, stop reason: " + r.gaussNewtonStop + "\n";
    t += "weighting: " + r.weighting + "\n";
    // firstStage is read only under this flag. The separator goes before every name but the first,
    // giving "beta 0.96, gamma 2".
    if (r.twoStep) {
        t += "first stage (diagonal weight):";
        for (std::size_t i = 0; i < k; ++i)
            t += std::string(i ? "," : "") + " " + r.parameters.names[i] + " " + fixed("%.8g", r.firstStage.estimate[i]);
        t += "; criterion " + fixed("%.10g", r.firstStage.criterion) + "; stop reason: " + r.firstStage.stopReason +
             "; " + std::to_string(r.firstStage.evaluations) +
             " evaluations (log phases search, refine)\n"
             "second stage (the weight above), from the first estimate: the estimates, criterion, test and standard "
             "errors above (log phases search 2, refine 2, jacobian 2)\n";
    }
    t += std::string("moment covariance: ") +
         (r.fullCovariance ? "the full covariance of the data moments"
                           : "the variances alone (no data_covariance: the moments taken as independent)") +
         "\n";
    if (!r.momentSet.lines.empty()) {
        t += "moment set: " + std::to_string(r.momentSet.identical) + " identical and " +
             std::to_string(r.momentSet.collinear) + " collinear moments found before the search\n";
        for (const std::string& line : r.momentSet.lines) t += "  " + line + "\n";
    }
    t += "G'WG condition number (correlation form): " + fixed("%.4g", inf.condition) + "\n";
    // The two texts name different formulas, so they must follow the flag. In the second, the
    // ratio is spelled out from the two counts, but the total is the correction held in the
    // result: 1000 data people and 10000 simulated ones should read 1 + 1000 / 10000 = 1.1.
    if (inf.simulatedCovariance)
        t += "standard errors: sandwich with the deviations' covariance Omega_data + Omega_sim (the simulated "
             "sample's bootstrap at the estimate)\n";
    else
        t += "standard errors: sandwich with simulation correction 1 + " + std::to_string(r.dataPeople) + " / " +
             std::to_string(r.simulatedPeople) + " = " + fixed("%.6g", inf.simulationCorrection) + "\n";
    // The step is relative: 0.001 at an estimate of 2 means 0.002, while at an estimate of 0 it
    // stays 0.001. The steps listed per parameter come from the result and are not worked out
    // again here.
    t += "Jacobian: central differences, step " + fixed("%.6g", r.jacobianStep) +
         " x |estimate| (the step itself at 0):";
    for (std::size_t i = 0; i < k; ++i) t += " " + r.parameters.names[i] + " " + fixed("%.6g", r.steps[i]);
    t += "\n";
    // The caller's warnings and the estimation's own diagnostics share one prefix, the caller's
    // first, so a reader of the file cannot tell their sources apart.
    for (const std::string& w : warnings) t += "warning: " + w + "\n";
    for (const std::string& d : r.diagnostics) t += "warning: " + d + "\n";
    for (const std::string& n : r.notes) t += "note: " + n + "\n";
    return t;
}

ToolResultsPlan estimationResultsPlan(const EstimationConfig& config, const MomentTargets& targets, bool sync) {
    ToolResultsPlan plan;
    plan.dir = config.output;
    plan.names = resultFileNames(targets);
    plan.names.push_back(kManifestFile);  // an earlier estimation's would describe other results
    // The names above cover only the plots of the present targets. An earlier estimation on other
    // moments may have left plots under names not listed, and the prefix and suffix catch those.
    plan.families = {{"fit_", ".svg"}};
    plan.inputs = estimationReadFiles(config);
    plan.inputsWhat = "a file the estimation reads";
    plan.sync = sync;
    return plan;
}

// The plots come from the same targets that resultFileNames was given, so that their file names
// agree with the claimed ones. The manifest is claimed by the plan but not written here.
void writeResults(ToolResults& out, const EstimationResult& r, const RunFacts& facts,
                  const std::vector<std::string>& warnings) {
    out.write("estimates.csv", estimatesCsv(r));
    out.write("moments.csv", momentsCsv(r));
    out.write("estimates_cov.csv", estimatesCovCsv(r));
    out.write("sensitivity.csv", sensitivityCsv(r));
    out.write("sensitivity_unscaled.csv", matrixCsv("parameter", r.parameters.names, r.targets.names, r.inference.sensitivity));
    out.write("sensitivity_drop.csv", matrixCsv("parameter", r.parameters.names, r.targets.names, r.inference.dropOneShift));
    out.write("summary.txt", summaryText(r, facts, warnings));
    for (const MomentPlot& p : momentPlots(r.targets, r.fitted)) out.write(p.file, p.svg);
}

}  // namespace kestrune::estimate
