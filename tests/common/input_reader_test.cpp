/*
 * Runs InputReader's checks over a table of small matrices, each twice: loaded from a file in a
 * temporary directory, then handed over in memory. A row's check calls take first, which loads the
 * file or accepts the matrix as it is, and then the range or whole-number checks on that same
 * matrix. The text of a FileError is kept for each way of reading, and the two must agree. A last
 * test runs one check in memory without a directory.
 */
#include "driver/input_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "tests/common/test_dir.h"

namespace {

using kestrune::InputReader;
using kestrune::Matrix;

constexpr double kInf = INFINITY;

struct Case {
    const char* what;
    std::vector<double> values;  // the file's values
    // When the reader loads, the matrix comes in empty, so a check has to call take before
    // anything that looks at elements.
    std::function<void(const InputReader&, Matrix&)> check;
    const char* reason;  // the message after "DIR/f.fmt: "; "" when the file passes
};

// Each check meets the same fault with the same message whether the reader
// loads the file or takes the same matrix as it is from memory.
TEST(InputReader, LoadedAndInMemoryInputsFailAlike) {
    const Case cases[] = {
        {"short, counted", {1, 2, 3}, [](const InputReader& r, Matrix& m) { r.take(m, "f.fmt", 6); },
         "holds 3 values, 6 are needed"},
        {"short, with what is read", {1, 2, 3},
         [](const InputReader& r, Matrix& m) { r.take(m, "f.fmt", 5, "delta, beta, nu, bequest weight, K0"); },
         "holds 3 values, the model reads 5 (delta, beta, nu, bequest weight, K0)"},
        {"long enough", {1, 2, 3}, [](const InputReader& r, Matrix& m) { r.take(m, "f.fmt", 3, "a, b, c"); }, ""},
        {"infinity in the range read", {0, 1, 2, 3, 4, -kInf},
         [](const InputReader& r, Matrix& m) {
             r.take(m, "f.fmt", 6);
             r.finite(m, "f.fmt", 0, 6);
         },
         "element 5 is -infinity; the model reads it and needs a finite number"},
        {"the first of two faults", {0, NAN, kInf},
         [](const InputReader& r, Matrix& m) {
             r.take(m, "f.fmt", 3);
             r.finite(m, "f.fmt", 0, 3);
         },
         "element 1 is NaN; the model reads it and needs a finite number"},
        {"a second range", {0, 1, 2, 3, kInf, 5},
         [](const InputReader& r, Matrix& m) {
             r.take(m, "f.fmt", 6);
             r.finite(m, "f.fmt", 0, 2);
             r.finite(m, "f.fmt", 4, 2);
         },
         "element 4 is +infinity; the model reads it and needs a finite number"},
        {"NaN outside the elements read", {0, NAN, 2, 3, NAN},
         [](const InputReader& r, Matrix& m) {
             // Called without a count, finite must stop before element 1; the second call covers
             // elements 2 and 3. The NaNs at 1 and 4 therefore lie outside both ranges.
             r.take(m, "f.fmt", 5);
             r.finite(m, "f.fmt", 0);
             r.finite(m, "f.fmt", 2, 2);
         },
         ""},
        {"read by the simulation", {0, 1, 2, NAN},
         [](const InputReader& r, Matrix& m) {
             r.take(m, "f.fmt", 4);
             r.finiteFor(m, "f.fmt", 3, "simulated individual 1, period 1");
         },
         "element 3 (simulated individual 1, period 1) is NaN; the simulation reads it and needs a finite number"},
        {"beyond the data, not read", {NAN, NAN},
         [](const InputReader& r, Matrix& m) {
             // A needed count of 0 lets a matrix of any length through. Index 2 is one past the
             // two values, and finiteFor has to pass it over instead of failing.
             r.take(m, "f.fmt", 0);
             r.finiteFor(m, "f.fmt", 2, "simulated individual 2");
         },
         ""},
        {"a whole number", {1.99995, 3e9},
         [](const InputReader& r, Matrix& m) {
             // 1.99995 is near enough to a whole number to be read as 2. 3e9 is whole but above
             // 2147483647, the largest 32-bit int, so the second call is the one that throws.
             r.take(m, "f.fmt", 2);
             EXPECT_EQ(r.whole(m, "f.fmt", 0, "a switch"), 2);
             r.whole(m, "f.fmt", 1, "a switch");
         },
         "element 1 (a switch) is 3000000000, not a whole number an int can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestrune::testing::TempDir dir;
        const int n = static_cast<int>(c.values.size());
        kestrune::saveMatrix(dir.file("f.fmt"), n, 1, c.values.data());
        // Indexed by load: 1 for the file, 0 for memory. An entry stays empty when the check
        // passes, which is what a row with an empty reason expects.
        std::string messages[2];
        for (bool load : {true, false}) {
            Matrix m;
            if (!load) m = Matrix{n, 1, c.values};
            try {
                c.check(InputReader{dir.path(), load}, m);
            } catch (const kestrune::FileError& e) {
                EXPECT_EQ(e.path(), dir.file("f.fmt"));
                messages[load] = e.what();
            }
        }
        EXPECT_EQ(messages[1], *c.reason ? dir.file("f.fmt") + ": " + c.reason : "");
        EXPECT_EQ(messages[0], messages[1]);
    }
}

// Without a directory, in-memory inputs are named by their file names alone.
TEST(InputReader, InMemoryWithoutADirectoryNamesTheFileAlone) {
    Matrix m{2, 1, {1, NAN}};
    try {
        // No take is needed here, since the matrix already holds its data.
        InputReader{"", false}.finite(m, "prefvec.fmt", 0, 2);
        ADD_FAILURE() << "no error";
    } catch (const kestrune::FileError& e) {
        EXPECT_EQ(std::string(e.what()), "prefvec.fmt: element 1 is NaN; the model reads it and needs a finite number");
    }
}

}  // namespace
