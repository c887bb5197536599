/*
 * Lowers a weighted moment criterion within parameter bounds by Gauss-Newton steps. Each iteration
 * asks f for two batches, first the points around the current one for the Jacobian, then up to
 * four trial steps, and moves to the point with the lowest criterion. boundedStep() solves for the
 * direction through solveScaled(), and stepped() turns it into a trial clamped to the bounds. A
 * move needs a strictly lower criterion, so the result is never worse than the start.
 */
#include "estimate/gauss_newton.h"

#include <algorithm>

#include "estimate/inference.h"

namespace kestrune::estimate {

namespace {

// Solves a x = b for a symmetric positive K x K matrix on its correlation
// form (a discount factor and a floor in dollars side by side); false when
// it is singular.
bool solveScaled(const DenseMatrix& a, const std::vector<double>& b, std::vector<double>& x) {
    const ScaledInverse inverse = inverseScaled(a);
    if (!inverse.ok) return false;
    const int n = a.rows;
    x.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += inverse.inverse(i, j) * b[j];
        x[i] = s;
        // The sums can still overflow when the inverse is ok; such a step counts as a failure.
        if (!std::isfinite(x[i])) return false;
    }
    return true;
}

// The step -(A + damping diag A)^-1 b with the parameters that sit on a
// bound and would step beyond it held there (their entries 0), the others
// solved again without them; false when the system is singular.
bool boundedStep(const DenseMatrix& a, const std::vector<double>& b, double damping, const std::vector<double>& x,
                 const std::vector<double>& lower, const std::vector<double>& upper, std::vector<double>& d) {
    const int n = a.rows;
    // A pass that does not return holds at least one more parameter, and none is released, so the
    // loop ends within n + 1 passes.
    std::vector<bool> held(n, false);
    for (;;) {
        std::vector<int> free;
        for (int i = 0; i < n; ++i)
            if (!held[i]) free.push_back(i);
        const int f = static_cast<int>(free.size());
        d.assign(n, 0);
        // With every parameter held, the zero step is a valid answer, not a singular system.
        if (f == 0) return true;
        DenseMatrix reduced(f, f);
        std::vector<double> rhs(f), step;
        for (int i = 0; i < f; ++i) {
            rhs[i] = b[free[i]];
            for (int j = 0; j < f; ++j) reduced(i, j) = a(free[i], free[j]) * (i == j ? 1 + damping : 1);
        }
        if (!solveScaled(reduced, rhs, step)) return false;
        bool changed = false;
        for (int i = 0; i < f; ++i) {
            const int k = free[i];
            d[k] = step[i];
            // For x = 1 on an upper bound of 1, a step of +0.3 is held at 0 and the rest are
            // solved again; a step of -0.3 stays free.
            if ((x[k] >= upper[k] && d[k] > 0) || (x[k] <= lower[k] && d[k] < 0)) held[k] = changed = true;
        }
        if (!changed) return true;
    }
}

std::vector<double> stepped(const std::vector<double>& x, const std::vector<double>& d, double t,
                            const std::vector<double>& lower, const std::vector<double>& upper) {
    std::vector<double> y(x.size());
    // x = 0.9, d = 0.4 and t = 0.5 give 1.1, which an upper bound of 1 cuts to 1.
    for (std::size_t k = 0; k < x.size(); ++k) y[k] = std::min(upper[k], std::max(lower[k], x[k] + t * d[k]));
    return y;
}

}  // namespace

GaussNewtonResult gaussNewton(const MomentBatch& f, const std::vector<double>& x0, const MomentPoint& at0,
                              const std::vector<double>& lower, const std::vector<double>& upper,
                              const DenseMatrix& weights, const GaussNewtonSettings& settings) {
    GaussNewtonResult r;
    r.x = x0;
    r.at = at0;
    r.stopReason = "max_iterations reached";
    const int k = static_cast<int>(x0.size());
    const int m = weights.rows;
    // An empty deviation marks a refused point, which leaves nothing to build a step from.
    if (r.at.deviation.empty()) {
        r.stopReason = "the model refuses the start";
        return r;
    }
    while (r.iterations < settings.maxIterations) {
        ++r.iterations;
        const std::vector<std::vector<double>> points =
            jacobianPoints(r.x, differenceSteps(r.x, settings.jacobianStep));
        const std::vector<MomentPoint> around = f(points);
        std::vector<std::vector<double>> deviations;
        for (const MomentPoint& p : around) deviations.push_back(p.deviation);
        const DenseMatrix g = jacobianFromPoints(points, deviations, m);

        // G'W (K x M), then G'WG and G'Wg.
        const DenseMatrix gtw = multiply(transpose(g), weights);
        const DenseMatrix a = multiply(gtw, g);
        std::vector<double> b(k, 0);
        for (int i = 0; i < k; ++i) {
            double s = 0;
            for (int j = 0; j < m; ++j) s += gtw(i, j) * r.at.deviation[j];
            // The minus goes in here, so boundedStep() solves for the downhill step directly.
            b[i] = -s;
        }
        std::vector<double> d, e;
        if (!boundedStep(a, b, 0, r.x, lower, upper, d)) {
            r.stopReason = "singular or failed Jacobian";
            break;
        }
        std::vector<std::vector<double>> trials;
        for (double t : {1.0, 0.5, 0.25}) trials.push_back(stepped(r.x, d, t, lower, upper));
        // Damping 1 doubles the diagonal: with one parameter, a = 4 and b = 2, the plain step is
        // 0.5 and this one 2 / 8 = 0.25. If the solve fails, only this trial is lost.
        if (boundedStep(a, b, 1, r.x, lower, upper, e)) trials.push_back(stepped(r.x, e, 1.0, lower, upper));
        const std::vector<MomentPoint> tried = f(trials);

        // The best of the trials, then of the Jacobian's points within the
        // bounds (a tie: the earlier).
        bool found = false;
        double bestValue = r.at.criterion;
        std::vector<double> bestX;
        MomentPoint bestAt;
        auto consider = [&](const std::vector<std::vector<double>>& xs, const std::vector<MomentPoint>& ps) {
            for (std::size_t i = 0; i < xs.size(); ++i) {
                bool inside = true;
                // Trials are clamped already; this drops Jacobian points that lie outside the
                // bounds.
                for (int j = 0; j < k; ++j) inside = inside && xs[i][j] >= lower[j] && xs[i][j] <= upper[j];
                if (inside && !ps[i].deviation.empty() && ps[i].criterion < bestValue) {
                    found = true;
                    bestValue = ps[i].criterion;
                    bestX = xs[i];
                    bestAt = ps[i];
                }
            }
        };
        consider(trials, tried);
        consider(points, around);
        if (!found) {
            r.stopReason = "no improvement";
            break;
        }
        // Measured against the old r.x, so it has to come before the update. With xtolRel 0.001
        // and a parameter at 50, a move of up to 0.05 is small; at 0 the tiny floor makes
        // practically any move large. One large move keeps the search going.
        bool small = true;
        for (int i = 0; i < k; ++i)
            if (std::fabs(bestX[i] - r.x[i]) > settings.xtolRel * std::max(std::fabs(r.x[i]), 1e-300)) small = false;
        r.x = bestX;
        r.at = bestAt;
        ++r.moves;
        if (small) {
            r.stopReason = "xtol_rel reached";
            break;
        }
    }
    return r;
}

}  // namespace kestrune::estimate
