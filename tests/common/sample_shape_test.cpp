/*
 * Checks how a panel's size is read from an input matrix whose elements are located through a
 * model's description. One table of cases drives both entry points: sampleShape, which returns the
 * size or throws with the path in front, and sampleShapeFault, which hands back the bare message
 * and leaves its output alone on a fault.
 */
#include "formats/sample_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"

namespace {

using namespace kestrune;
using namespace kestrune::describing;

// A description with the sample's size behind another vector, so that the
// elements are found by name, not by the file's place.
constexpr ElementDescription kOther[] = {{"other", "", "", E::finite}};
constexpr ElementDescription kSizes[] = {
    {"numSim", "", "", E::wholeNonNegative, "numSim"},
    {"numSimPeriods", "", "", E::wholeNonNegative, "numSimPeriods"},
};
constexpr InputFileDescription kInputs[] = {
    {"other.fmt", G::vector, "", L::elements, 0, kOther},
    {"sizes.fmt", G::vector, "", L::elements, 0, kSizes},
};
constexpr ModelDescription kModel = {"toy", kInputs, {}, {}, "other.fmt", "panel.fmt", nullptr};

TEST(SampleShape, ReadsTheSizeOrNamesTheFirstFault) {
    EXPECT_STREQ(sampleShapeFile(kModel).file, "sizes.fmt");
    // Order matters in these cases: {-1, 1e10} is refused for element 1, so both values are tested
    // for fitting an int before either is tested for sign. The sign test sees the unrounded value,
    // as -0.5 is refused. 2999.99995 reads as 3000 yet 10.5 as 10, and a surplus third value is
    // ignored.
    const struct Case {
        std::vector<double> values;
        int numSim, numSimPeriods;  // read when the message is empty
        const char* message;
    } cases[] = {
        {{2999.99995, 10.5, 7}, 3000, 10, ""},
        {{0, 0}, 0, 0, ""},
        {{5}, 0, 0, "holds 1 values; it needs numSim and numSimPeriods"},
        {{NAN, -1}, 0, 0, "element 0 (numSim) is nan, not a whole number an int can hold"},
        {{-1, 1e10}, 0, 0, "element 1 (numSimPeriods) is 1e+10, not a whole number an int can hold"},
        {{-0.5, -2}, 0, 0, "element 0 (numSim) is -0.5; it must be 0 or more"},
        {{3, -2}, 0, 0, "element 1 (numSimPeriods) is -2; it must be 0 or more"},
        {{100000, 30000}, 0, 0,
         "a panel of (numSimPeriods + 1) x numSim = 3000100000 values does not fit in a matrix file"},
    };
    for (const Case& c : cases) {
        const Matrix m{static_cast<int32_t>(c.values.size()), 1, c.values};
        SCOPED_TRACE(c.message);
        if (*c.message == '\0') {
            const SampleShape s = sampleShape(kModel, m, "in/sizes.fmt");
            EXPECT_EQ(s.numSim, c.numSim);
            EXPECT_EQ(s.numSimPeriods, c.numSimPeriods);
            // 1LL makes the expected product 64-bit, so the comparison itself cannot overflow for
            // int sizes.
            EXPECT_EQ(s.cells(), (c.numSimPeriods + 1LL) * c.numSim);
            continue;
        }
        try {
            sampleShape(kModel, m, "in/sizes.fmt");
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("in/sizes.fmt: ") + c.message);
        }
        SampleShape untouched{7, 8};
        EXPECT_EQ(sampleShapeFault(kModel, m, untouched).value_or(""), c.message);
        EXPECT_EQ(untouched.numSim, 7);
    }
}

}  // namespace
