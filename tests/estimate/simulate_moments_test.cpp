// simulate-moments' data file: which moments it keeps, the numbers as they
// read back, the file put in place whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "base/errors.h"
#include "estimate/moment_covariance.h"
#include "estimate/estimation_config.h"
#include "estimate/model_runner.h"
#include "estimate/simulate_moments.h"
#include "tests/common/test_dir.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;

// Follows simulated moments from memory to disk: dataMoments picks the moments to keep and words a
// warning for those it drops or doubts, writeDataMoments stores the result as a CSV with a
// covariance CSV beside it, and readMomentCovariance loads and checks the latter. The first tests
// fill the structures by hand, so the expected figures can be worked out on paper. The later ones
// pass malformed files or unusable output paths and expect a FileError, matched on part of its
// text where the reason matters. Tests that touch the disk each work in a TempDir of their own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cases sit on the edges of the rules: 50 cells meet a minimum of 50 while 49 do not, and a
// variance of 1e-300 is still above zero, so that moment stays.
TEST(DataMoments, DropsCellsWithoutWeightNamingThem) {
    struct Case {
        const char* name;
        double value, variance;
        long long cells;
        const char* warning;  // empty: kept
    } cases[] = {
        {"medianAssets:70-74:1", 1234.5, 10.0, 50, ""},
        {"medianAssets:100-104:3", 99.0, 4.0, 49, "medianAssets:100-104:3: 49 living person-periods, fewer than min_cell = 50; dropped"},
        {"shareOnFloor:85-89:3", 0.0, 0.0, 400, "shareOnFloor:85-89:3: variance 0 (every draw gives the same value), so it carries no weight; dropped"},
        {"shareAlive:95-99:1", 0.5, kNaN, 60, "shareAlive:95-99:1: no variance (fewer than two bootstrap draws give the cell a value); dropped"},
        {"meanConsumption:all:2", kNaN, 1.0, 70, "meanConsumption:all:2: no value (nobody living in the cell); dropped"},
        {"shareOnFloor:70-74:1", 0.125, 1e-300, 51, ""},
    };
    SimulatedMoments m;
    m.draws.draws = 2;
    m.draws.moments = 6;
    // One row per draw, with a column per moment in the order of the names, so moment 5 takes the
    // values 6 and 13.
    m.draws.values = {1, 2, 3, 4, 5, 6,  //
                      2, 4, 6, 8, 10, 13};
    std::vector<std::string> warnings;
    for (const Case& c : cases) {
        m.names.push_back(c.name);
        m.values.push_back(c.value);
        m.variances.push_back(c.variance);
        m.cells.push_back(c.cells);
        // The expected warnings gather in the order of the moments, which the comparison below
        // therefore requires too.
        if (*c.warning) warnings.push_back(c.warning);
    }
    const DataMoments d = dataMoments(m, 50);
    EXPECT_EQ(d.names, (std::vector<std::string>{"medianAssets:70-74:1", "shareOnFloor:70-74:1"}));
    EXPECT_EQ(d.values, (std::vector<double>{1234.5, 0.125}));
    // Variances pass through as given and are not recomputed from the draws: the first stays 10
    // although its two draws have a variance of 0.5.
    EXPECT_EQ(d.variances, (std::vector<double>{10.0, 1e-300}));
    EXPECT_EQ(d.warnings, warnings);
    // The covariance of the moments kept (0 and 5) over the draws.
    EXPECT_EQ(d.covariance.rows, 2);
    // Moment 0 draws 1 and 2, deviations of 0.5 from the mean; moment 5 draws 6 and 13, deviations
    // of 3.5. Dividing by draws - 1 = 1 gives 2 * 0.25 = 0.5, 2 * 0.5 * 3.5 = 3.5 and 2 * 12.25 =
    // 24.5.
    EXPECT_EQ(d.covariance.data, (std::vector<double>{0.5, 3.5, 3.5, 24.5}));
}

// A kept median whose bootstrap draws mostly repeat its value bit for bit
// sits on a mass point: warned of, and kept; a mean that does the same, a
// median at under half of its draws, and a NaN draw's share are not.
TEST(DataMoments, WarnsOfAMedianOnAMassPoint) {
    SimulatedMoments m;
    m.names = {"medianCashOnHand:95-99:2", "medianCashOnHand:90-94:2", "meanCashOnHand:95-99:2",
               "medianAssets:all:1"};
    m.values = {2700, 2700, 2700, 5};
    m.variances = {1, 1, 1, 1};
    m.cells = {80, 80, 80, 80};
    m.draws.draws = 4;
    m.draws.moments = 4;
    // Read by column, 2700 recurs in 3 of 4 draws for the first median (75%, warned) and in 1 of 4
    // for the second (25%, silent). The third column repeats in all four but belongs to a mean.
    m.draws.values = {2700, 2700, 2700, 5,     //
                      2700, 2800, 2700, kNaN,  //
                      3100, 2900, 2700, 6,     //
                      2700, 3000, 2700, kNaN};  // the last: 1 of its 2 valued draws, half
    const DataMoments d = dataMoments(m, 50);
    EXPECT_EQ(d.names, m.names);
    // An ASSERT, because the checks below index warnings[0] and warnings[1] and must not run on a
    // shorter list.
    ASSERT_EQ(d.warnings.size(), 2u);
    // rfind with position 0 can match at the start alone, so this tests a prefix and leaves the
    // rest of the wording free.
    EXPECT_EQ(d.warnings[0].rfind("medianCashOnHand:95-99:2: its value 2700 recurs in 75% of the bootstrap draws (a "
                                  "mass point of the cell",
                                  0),
              0u)
        << d.warnings[0];
    EXPECT_EQ(d.warnings[1].rfind("medianAssets:all:1: its value 5 recurs in 50% of the bootstrap draws", 0), 0u)
        << d.warnings[1];
}

// Every number reads back to the same double; the file replaces what stood
// at its name and leaves no temporary file.
TEST(DataMoments, WritesNumbersThatReadBackExactly) {
    DataMoments d;
    d.names = {"meanAssets:70-74:1", "shareOnFloor:all:1"};
    // 0.1 + 0.2 is not the double nearest 0.3, so a writer that rounds to fewer than 17
    // significant digits would change it. The variance 5e-324 is the smallest subnormal, which a
    // writer or reader that flushes to zero would lose.
    d.values = {0.1 + 0.2, 123456789.00000012};
    d.variances = {5e-324, 1.0 / 3.0};
    // Both off-diagonal entries come from the same expression, since the reader refuses a matrix
    // whose mirrored entries differ.
    d.covariance = {2, 2, {5e-324, -0.1 / 3, -0.1 / 3, 1.0 / 3.0}};
    kestrune::testing::TempDir dir;
    kestrune::testing::writeText(dir.file("data.csv"), "old\n");
    writeDataMoments(d, dir.file("data.csv"), false);
    const std::vector<std::string> lines = kestrune::testing::lines(kestrune::testing::readText(dir.file("data.csv")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "moment,value,variance");
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string& line = lines[k + 1];
        // Splitting at the first two commas is enough because the moment names contain none.
        const std::size_t a = line.find(','), b = line.find(',', a + 1);
        EXPECT_EQ(line.substr(0, a), d.names[k]);
        EXPECT_EQ(std::strtod(line.substr(a + 1, b - a - 1).c_str(), nullptr), d.values[k]) << line;
        EXPECT_EQ(std::strtod(line.substr(b + 1).c_str(), nullptr), d.variances[k]) << line;
    }
    const MomentCovariance c = readMomentCovariance(dir.file("data_cov.csv"));
    EXPECT_EQ(c.names, d.names);
    EXPECT_EQ(c.covariance.data, d.covariance.data);
    int files = 0;
    // Counts regular files: a temporary file left behind would make the total 3.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // the moments and their covariance beside them
}

TEST(MomentCovarianceFile, NamedBesideTheMomentsAndRefusedWhenMalformed) {
    EXPECT_EQ(covariancePath("out/data.csv"), "out/data_cov.csv");
    EXPECT_EQ(covariancePath("data"), "data_cov");
    // The suffix goes before the last dot of the file name; the dots in the directory and in m.x
    // are left alone.
    EXPECT_EQ(covariancePath("a.b/m.x.csv"), "a.b/m.x_cov.csv");
    struct Case {
        const char* text;
        const char* message;  // a part of the error
    } cases[] = {
        {"", "empty file"},
        {"name,a,b\n", "the header must be 'moment'"},
        {"moment,a,a\n", "line 1: the header names column 'a' twice"},
        {"moment,a,b\na,1,0.5\n", "holds 1 rows; the header names 2"},
        {"moment,a,b\nb,1,0.5\na,0.5,1\n", "the row of 'b' stands where the header puts 'a'"},
        {"moment,a,b\na,1\n", "line 2: holds 2 fields, the header 3"},
        {"moment,a,b\na,1,\nb,,1\n", "the entry for 'b' is '', not a finite number"},
        {"moment,a,b\na,1,x\nb,0.5,1\n", "the entry for 'b' is 'x', not a finite number"},
        {"moment,a,b\na,1,nan\nb,nan,1\n", "not a finite number"},
        {"moment,a,b\na,1,0.5\nb,0.25,1\n", "not symmetric: the entries of 'b' and 'a' differ"},
        {"moment,a,b\na,-1,0\nb,0,1\n", "the variance of 'a' is negative"},
        {"moment,a\na,1\na,1\n", "a row beyond the 1 moments"},
    };
    kestrune::testing::TempDir dir;
    for (const Case& c : cases) {
        kestrune::testing::writeText(dir.file("c.csv"), c.text);
        try {
            readMomentCovariance(dir.file("c.csv"));
            // Reached only if the malformed text was accepted. ADD_FAILURE does not throw here, so
            // the loop goes on to the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(readMomentCovariance(dir.file("none.csv")), FileError);
}

TEST(DataMoments, RefusesAPathItCannotWrite) {
    kestrune::testing::TempDir dir;
    EXPECT_THROW(writeDataMoments({}, dir.file("missing/data.csv"), false), FileError);
    // A directory already holds the output's name, so no file can be put in its place; in the case
    // before, the parent directory does not exist.
    std::filesystem::create_directory(dir.file("taken"));
    EXPECT_THROW(writeDataMoments({}, dir.file("taken"), false), FileError);
}

TEST(SimulateMoments, RefusesAnOutputOverItsInputsBeforeTheRun) {
    kestrune::testing::TempDir dir;
    std::filesystem::create_directory(dir.file("io"));
    kestrune::testing::writeText(dir.file("io/prefvec.fmt"), "kept");
    kestrune::testing::writeText(dir.file("e.toml"), "program = \"kestrune45\"\ninputs = \"io\"\n");
    ::mkfifo(dir.file("pipe.csv").c_str(), 0600);
    // The second path spells an input through io/.., so comparing path strings alone would miss
    // that it is the same file.
    const struct {
        std::string out, message;
    } cases[] = {
        {dir.file("e.toml"), "e.toml: is a file simulate-moments reads"},
        {dir.file("io/../io/prefvec.fmt"), "prefvec.fmt: is a file simulate-moments reads"},
        {dir.file("pipe.csv"), "pipe.csv: is a FIFO (named pipe), not a file the run can replace"},
    };
    const EstimationConfig config = readEstimationConfig(dir.file("e.toml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        try {
            // The inputs directory holds just a four-byte prefvec.fmt, not a usable input set.
            // Matching the message below tells this refusal from a failure to load the inputs.
            simulateMoments(config, c.out, 1, [](const std::string&) {});
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A refusal must also leave the inputs as they were, so both files are read again after all
    // the cases.
    EXPECT_EQ(kestrune::testing::readText(dir.file("io/prefvec.fmt")), "kept");
    EXPECT_EQ(kestrune::testing::readText(dir.file("e.toml")), "program = \"kestrune45\"\ninputs = \"io\"\n");
}

}  // namespace
