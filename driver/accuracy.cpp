/*
 * Computes log10 relative consumption errors and writes summaries of them as a text table, one
 * line per age and then the merged total. The overload that takes a path opens the file and hands
 * it to the other, whose commit ends the report.
 */
#include "driver/accuracy.h"

#include <cmath>

#include "formats/text_writer.h"

namespace kestrune {

double eulerErrorLog10(double c, double cImplied) {
    // The test is negated so that NaN, which fails every comparison, is rejected along with zero
    // and negative values.
    if (!(c > 0 && cImplied > 0) || !std::isfinite(c) || !std::isfinite(cImplied)) return NAN;
    const double e = std::fabs(cImplied / c - 1);
    // Equal consumptions give e = 0, whose logarithm is minus infinity, hence the floor. For c = 2
    // and cImplied = 2.02, e is 0.01 and the result about -2.
    return e > 1e-17 ? std::log10(e) : -17.0;
}

namespace {

void writeLine(TextWriter& out, const char* label, const EulerErrorSummary& s) {
    if (s.points == 0)
        out.printf("%5s %11lld %12s %12s\n", label, 0LL, "-", "-");
    else
        out.printf("%5s %11lld %12.4f %12.4f\n", label, s.points, s.meanLog10(), s.maxLog10);
}

}  // namespace

void writeAccuracyReport(const std::string& path, const std::string& title,
                         const std::vector<EulerErrorSummary>& perAge) {
    TextWriter out(path);
    writeAccuracyReport(out, title, perAge);
}

void writeAccuracyReport(TextWriter& out, const std::string& title, const std::vector<EulerErrorSummary>& perAge) {
    out.printf("# %s\n", title.c_str());
    out.printf("# log10 |c_implied / c - 1| at interior points; -17 stands for no error\n");
    out.printf("# %3s %11s %12s %12s\n", "age", "points", "mean_log10", "max_log10");
    EulerErrorSummary all;
    for (std::size_t t = 0; t < perAge.size(); ++t) {
        writeLine(out, std::to_string(t).c_str(), perAge[t]);
        all.merge(perAge[t]);
    }
    writeLine(out, "all", all);
    out.commit();
}

}  // namespace kestrune
