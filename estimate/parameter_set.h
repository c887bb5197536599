// The parameters an estimation moves, as one record: their names, starts and
// bounds, in the order of the configuration's [[parameter]] tables. Every
// vector of parameter values (a point, an estimate, a step) is in this order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kestrune::estimate {

struct ParameterSet {
    std::vector<std::string> names;
    std::vector<double> start, lower, upper;

    std::size_t size() const { return names.size(); }
    void add(std::string name, double startValue, double lowerBound, double upperBound) {
        names.push_back(std::move(name));
        start.push_back(startValue);
        lower.push_back(lowerBound);
        upper.push_back(upperBound);
    }
};

}  // namespace kestrune::estimate
