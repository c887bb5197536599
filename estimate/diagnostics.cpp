#include "estimate/diagnostics.h"

#include <cmath>
#include <cstdio>

namespace kestrune::estimate {

namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

bool converged(const std::string& stop) {
    return stop == "xtol_rel reached" || stop == "ftol reached" || stop == "success" || stop == "stopval reached" ||
           stop == "no improvement";
}

// "N moment(s)" and, after `what`, the first five names.
std::string momentList(const std::vector<std::string>& names, const std::string& what) {
    std::string list;
    for (std::size_t a = 0; a < names.size() && a < 5; ++a) list += (a ? ", " : "") + names[a];
    if (names.size() > 5) list += ", ...";
    return std::to_string(names.size()) + " moment" + (names.size() == 1 ? "" : "s") + " " + what + " (" + list + ")";
}

}  // namespace

Diagnostics diagnosticsOf(const EstimationResult& r, const DenseMatrix& g, const std::vector<bool>& fixedBySample) {
    Diagnostics d;
    std::vector<std::string>& out = d.warnings;
    // The stop of the last stage that moved the estimate: Gauss-Newton's when
    // it found a better point, else the search's (Gauss-Newton iterations that
    // found none leave the search's point, and its stop, as they were).
    const bool refined = r.gaussNewtonMoves > 0;
    const std::string& stop = refined ? r.gaussNewtonStop : r.stopReason;
    if (!converged(stop))
        out.push_back(std::string(refined ? "Gauss-Newton" : "the search") + " stopped without converging (" + stop +
                      ")" + (!refined && r.gaussNewtonIterations > 0 ? " and Gauss-Newton found no better point" : "") +
                      ": the estimate may be far from the minimum");
    const std::size_t k = r.parameters.names.size();
    for (std::size_t i = 0; i < k; ++i) {
        const double x = r.estimate[i], h = i < r.steps.size() ? r.steps[i] : 0;
        if (x - r.parameters.lower[i] <= h || r.parameters.upper[i] - x <= h) {
            const bool low = x - r.parameters.lower[i] <= r.parameters.upper[i] - x;
            out.push_back("'" + r.parameters.names[i] + "' = " + number(x) + " is at or within a Jacobian step of its " +
                          (low ? "lower" : "upper") + " bound " + number(low ? r.parameters.lower[i] : r.parameters.upper[i]) +
                          ": its standard error does not hold there");
        }
        const double se = r.inference.standardErrors[i];
        if (std::isfinite(se) && se > r.parameters.upper[i] - r.parameters.lower[i])
            out.push_back("the standard error of '" + r.parameters.names[i] + "' (" + number(se) + ") is wider than its bounds (" +
                          number(r.parameters.upper[i] - r.parameters.lower[i]) + "): the moments hardly identify it");
    }
    if (r.inference.singular)
        out.push_back("G'WG is singular: the moments do not identify every parameter");
    else if (r.inference.condition > kIllConditioned)
        out.push_back("G'WG is ill conditioned (condition number " + number(r.inference.condition) + ", above " +
                      number(kIllConditioned) + "): the parameters are weakly identified");
    // One moment carrying much of the criterion: its variance likely understates
    // its noise (a median on a mass point of the data, a share of a few
    // people), and it steers the estimate alone. Only under a diagonal weight:
    // with a full one (optimal, two-step) the criterion does not split into
    // the moments' shares (the terms d_j (W d)_j of nearly equal moments are
    // large and of opposite signs).
    const std::size_t m = r.targets.names.size();
    bool diagonal = r.targets.weights.rows == static_cast<int>(m);
    for (std::size_t i = 0; diagonal && i < m; ++i)
        for (std::size_t j = 0; diagonal && j < m; ++j)
            diagonal = i == j || r.targets.weights(static_cast<int>(i), static_cast<int>(j)) == 0;
    if (r.fitted.size() == m && diagonal && r.criterion > 0) {
        std::vector<double> d(m);
        for (std::size_t j = 0; j < m; ++j) d[j] = r.fitted[j] - r.targets.data[j];
        std::size_t top = 0;
        double topShare = 0;
        for (std::size_t j = 0; j < m; ++j) {
            double wd = 0;
            for (std::size_t a = 0; a < m; ++a)
                wd += r.targets.weights(static_cast<int>(j), static_cast<int>(a)) * d[a];
            const double share = d[j] * wd / r.criterion;
            if (share > topShare) topShare = share, top = j;
        }
        if (topShare > kDominantShare && topShare * static_cast<double>(m) > kDominantFactor)
            out.push_back("moment '" + r.targets.names[top] + "' makes up " + number(100 * topShare) +
                          "% of the criterion: its variance may understate its noise (a median on a mass point, "
                          "a share of a few people) and it steers the estimate alone");
    }
    std::vector<std::string> flat, fixed;
    for (int j = 0; j < g.rows; ++j) {
        bool moves = false;
        for (int c = 0; c < g.cols; ++c) moves = moves || g(j, c) != 0;
        const bool sample = j < static_cast<int>(fixedBySample.size()) && fixedBySample[j];
        if (!moves) (sample ? fixed : flat).push_back(r.targets.names[j]);
    }
    if (!flat.empty())
        out.push_back(momentList(flat, "no parameter moves") + ": they add to the test but not to the estimate");
    if (!fixed.empty())
        d.notes.push_back(momentList(fixed, "fixed by the simulated sample, not by the solution") +
                          ": no parameter moves them (survival, or medical spending the model draws, is the "
                          "sample's); they add to the test but not to the estimate");
    return d;
}

}  // namespace kestrune::estimate
