/*
 * Finds the one input file that the model describes as holding both sample-size elements, then
 * checks the two values and turns them into a SampleShape. sampleShapeFault does the checking and
 * returns the first fault as text; sampleShape throws that text as a FileError, and
 * readSampleShape loads the matrix first. A model that lacks the elements is a std::logic_error
 * instead, not a fault of the data.
 */
#include "formats/sample_shape.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "base/errors.h"
#include "base/paths.h"
#include "formats/whole_number.h"

namespace kestrune {

namespace {

constexpr const char* kElements[] = {"numSim", "numSimPeriods"};

}  // namespace

const InputFileDescription& sampleShapeFile(const ModelDescription& model) {
    const ElementPlace p = findElement(model, kElements[0]);
    if (!p.file || findElement(model, kElements[1]).file != p.file)
        throw std::logic_error(std::string(model.program) + " describes no numSim and numSimPeriods");
    return *p.file;
}

std::optional<std::string> sampleShapeFault(const ModelDescription& model, const Matrix& values, SampleShape& shape) {
    sampleShapeFile(model);
    int element[2], whole[2];
    for (int k = 0; k < 2; ++k) element[k] = findElement(model, kElements[k]).index;
    // The size must exceed the larger index: with elements at 0 and 1, a single value gives 1 <= 1
    // and is refused. After this, value(k) cannot read past the end.
    if (static_cast<long long>(values.data.size()) <= std::max(element[0], element[1]))
        return "holds " + std::to_string(values.data.size()) + " values; it needs numSim and numSimPeriods";
    auto value = [&](int k) { return values.data[static_cast<std::size_t>(element[k])]; };
    for (int k = 0; k < 2; ++k) {
        const std::optional<int> w = wholeNumber(value(k));
        if (!w) return notWholeReason(element[k], kElements[k], value(k));
        whole[k] = *w;
    }
    // Both values are known to be whole by now, so of -1 and 1.5 it is the 1.5 that gets reported.
    for (int k = 0; k < 2; ++k)
        if (whole[k] < 0)
            return "element " + std::to_string(element[k]) + " (" + kElements[k] + ") is " + shortNumber(value(k)) +
                   "; it must be 0 or more";
    const SampleShape read{whole[0], whole[1]};
    // 9999 periods and 300000 people give 10000 x 300000 = 3000000000, over 2147483647; cells()
    // multiplies in long long, so the product itself does not overflow.
    if (read.cells() > INT32_MAX)
        return "a panel of (numSimPeriods + 1) x numSim = " + std::to_string(read.cells()) +
               " values does not fit in a matrix file";
    shape = read;
    return std::nullopt;
}

SampleShape sampleShape(const ModelDescription& model, const Matrix& values, const std::string& path) {
    SampleShape shape;
    if (const std::optional<std::string> fault = sampleShapeFault(model, values, shape)) throw FileError(path, *fault);
    return shape;
}

SampleShape readSampleShape(const ModelDescription& model, const std::string& dir) {
    const std::string path = joinPath(dir, sampleShapeFile(model).file);
    return sampleShape(model, loadMatrix(path), path);
}

}  // namespace kestrune
