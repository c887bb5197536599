// A model whose moments have a closed form, m(theta) = A theta + b (plus an
// optional curvature), for testing the estimator without running a program.
#pragma once

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "estimate/model_runner.h"

namespace kestrune::estimate::testing {

// Stands in for a model program by computing its moments directly, so an estimator's results can
// be checked against a known answer. evaluate starts from the base parameters, overwrites those
// the caller names, and either refuses the run or fills in the moments and their cell counts. The
// public fields and setCells adjust this behaviour and are plain unsynchronised state, so set them
// before evaluations run in parallel; the call counter alone is atomic.
class ToyRunner : public ModelRunner {
public:
    // A: moments x parameters, row-major.
    ToyRunner(std::vector<std::string> parameters, std::vector<double> base, std::vector<std::string> moments,
              std::vector<double> a, std::vector<double> b)
        : parameters_(std::move(parameters)), base_(std::move(base)), moments_(std::move(moments)),
          a_(std::move(a)), b_(std::move(b)), cells_(moments_.size(), 1000) {}

    std::string program() const override { return "kestrune45"; }
    const std::vector<std::string>& momentNames() const override { return moments_; }
    // Moments beyond the end of sampleFixed count as not fixed, so the default empty vector means
    // none are.
    bool fixedBySample(std::size_t moment) const override {
        return moment < sampleFixed.size() && sampleFixed[moment];
    }
    bool hasParameter(const std::string& name) const override { return indexOf(name) >= 0; }
    // The name must be one hasParameter accepts: indexOf gives -1 for others, which is no valid
    // index. The same holds for the names passed to evaluate.
    double baseValue(const std::string& name) const override { return base_[indexOf(name)]; }
    long long simulatedPeople() const override { return 400; }

    Evaluation evaluate(const std::vector<std::string>& names, const std::vector<double>& values,
                        int) const override {
        // Counted before the refusal check, so refused runs are included.
        ++calls;
        std::vector<double> theta = base_;
        for (std::size_t k = 0; k < names.size(); ++k) theta[indexOf(names[k])] = values[k];
        Evaluation e;
        // The comparison is strict: a first parameter equal to refuseAbove still runs. A refused
        // evaluation returns before any moments or cells are filled in.
        if (theta[0] > refuseAbove) {
            e.status = refuseStatus;
            e.message = "toy model refuses " + std::to_string(theta[0]);
            return e;
        }
        const std::size_t k = theta.size();
        for (std::size_t j = 0; j < moments_.size(); ++j) {
            double m = b_[j];
            // Row j of A starts at j * k: with two parameters, moment 1 uses a_[2] and a_[3].
            for (std::size_t i = 0; i < k; ++i) m += a_[j * k + i] * theta[i];
            m += curvature * theta[0] * theta[0];
            e.moments.push_back(m);
        }
        e.cells = cells_;
        return e;
    }

    void setCells(std::size_t moment, long long n) { cells_[moment] = n; }

    mutable std::atomic<int> calls{0};
    double refuseAbove = HUGE_VAL;  // the first parameter above this: the run is refused
    int refuseStatus = 2;           // with this status (3: out of memory)
    double curvature = 0;
    std::vector<bool> sampleFixed;  // by moment: fixedBySample

private:
    int indexOf(const std::string& name) const {
        for (std::size_t i = 0; i < parameters_.size(); ++i)
            if (parameters_[i] == name) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> parameters_;
    std::vector<double> base_;
    std::vector<std::string> moments_;
    std::vector<double> a_, b_;
    std::vector<long long> cells_;
};

}  // namespace kestrune::estimate::testing
