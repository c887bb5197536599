/*
 * Checks the reading of stored doubles as ints: wholeNumber gives an empty result for what no int
 * can hold, storedInt gives INT_MIN, and wholeElement throws a FileError whose text carries the
 * value as shortNumber-style digits.
 */
#include "formats/whole_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/errors.h"

namespace {

using namespace kestrune;

TEST(WholeNumber, FloorOfValuePlusATenThousandth) {
    struct Case {
        double stored;
        // Adding 0.0001 before the floor lifts 0.99995 to 1.00005, hence 1, but 0.9998 only to
        // 0.9999, hence 0; -0.5 floors to -1, not toward zero.
        int expected;
    } cases[] = {{0.99995, 1}, {0.9998, 0}, {499.99995, 500}, {-0.5, -1}, {33, 33}, {32.9, 32}, {2.0, 2},
                 {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(wholeNumber(c.stored).value(), c.expected) << c.stored;
        EXPECT_EQ(storedInt(c.stored), c.expected) << c.stored;
    }
    for (double v : {double(NAN), double(INFINITY), -double(INFINITY), 3e9, 2147483648.0, -2147483649.0, 1e300, -1e300}) {
        EXPECT_FALSE(wholeNumber(v).has_value()) << v;
        // INT_MIN is also the result for a stored -2147483648.0, so only wholeNumber tells that
        // value from a refusal.
        EXPECT_EQ(storedInt(v), INT_MIN) << v;
    }
}

TEST(WholeNumber, RefusalNamesFileElementAndValueInShortForm) {
    Matrix m;
    m.rows = 3;
    m.cols = 1;
    m.data = {1, 1e300, -3e9};
    EXPECT_EQ(wholeElement(m, "in/swchvec.fmt", 0, "a switch"), 1);
    for (long long k : {1, 2}) {
        try {
            wholeElement(m, "in/swchvec.fmt", k, "a switch");
            ADD_FAILURE() << "no error for element " << k;
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), "in/swchvec.fmt");
            EXPECT_EQ(std::string(e.what()), "in/swchvec.fmt: element " + std::to_string(k) + " (a switch) is " +
                                                 (k == 1 ? "1e+300" : "-3000000000") +
                                                 ", not a whole number an int can hold");
        }
    }
    EXPECT_EQ(shortNumber(-1e300), "-1e+300");
    EXPECT_EQ(shortNumber(NAN), "nan");
    // The double sum is 0.30000000000000004, so the short form must round.
    EXPECT_EQ(shortNumber(0.1 + 0.2), "0.3");
}

}  // namespace
