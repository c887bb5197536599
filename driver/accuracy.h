// Euler-equation errors, the accuracy measure of a solver whose choices lie
// on a continuum: at a state where the choice is interior, the Euler equation
// gives the consumption c* that the next period's marginal utility implies,
// and the error is log10 |c* / c - 1| (-3 is a dollar in a thousand).
//
// accuracy.txt, written by writeAccuracyReport:
//   # <title line given by the caller>
//   # log10 |c_implied / c - 1| at interior points; -17 stands for no error
//   # age      points   mean_log10    max_log10
//   then one line per age index, "%5s %11lld %12.4f %12.4f" (label, points,
//   mean, max), and a last line labelled "all" over every age. An age without interior
//   points shows its count 0 and "-" for the mean and the maximum.
#pragma once

#include <string>
#include <vector>

#include "formats/text_writer.h"

namespace kestrune {

// log10 |cImplied / c - 1|, held at -17 or above (an error below a double's
// resolution); NaN when either consumption is not a positive number.
double eulerErrorLog10(double c, double cImplied);

// Running count, sum and maximum of the log10 errors of a set of points.
struct EulerErrorSummary {
    long long points = 0;
    double sumLog10 = 0;
    double maxLog10 = -17;

    void add(double log10Error) {
        ++points;
        sumLog10 += log10Error;
        if (log10Error > maxLog10) maxLog10 = log10Error;
    }
    // Adds another summary (a caller that merges in a fixed order gets the
    // same sums whatever the thread count).
    void merge(const EulerErrorSummary& other) {
        points += other.points;
        sumLog10 += other.sumLog10;
        if (other.maxLog10 > maxLog10) maxLog10 = other.maxLog10;
    }
    double meanLog10() const { return points > 0 ? sumLog10 / static_cast<double>(points) : 0; }
};

// Writes accuracy.txt (format above) with one summary per age index 0, 1, ...
// and their total merged in age order. Throws FileError when the file
// cannot be written.
void writeAccuracyReport(const std::string& path, const std::string& title,
                         const std::vector<EulerErrorSummary>& perAge);

// The same into a text file opened for it, which it commits.
void writeAccuracyReport(TextWriter& out, const std::string& title, const std::vector<EulerErrorSummary>& perAge);

}  // namespace kestrune
