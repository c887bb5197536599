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
#include "estimate/estimation_config.h"
#include "estimate/model_runner.h"
#include "estimate/simulate_moments.h"
#include "tests/common/test_dir.h"

namespace {

using namespace kestrune;
using namespace kestrune::estimate;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
    std::vector<std::string> warnings;
    for (const Case& c : cases) {
        m.names.push_back(c.name);
        m.values.push_back(c.value);
        m.variances.push_back(c.variance);
        m.cells.push_back(c.cells);
        if (*c.warning) warnings.push_back(c.warning);
    }
    const DataMoments d = dataMoments(m, 50);
    EXPECT_EQ(d.names, (std::vector<std::string>{"medianAssets:70-74:1", "shareOnFloor:70-74:1"}));
    EXPECT_EQ(d.values, (std::vector<double>{1234.5, 0.125}));
    EXPECT_EQ(d.variances, (std::vector<double>{10.0, 1e-300}));
    EXPECT_EQ(d.warnings, warnings);
}

// Every number reads back to the same double; the file replaces what stood
// at its name and leaves no temporary file.
TEST(DataMoments, WritesNumbersThatReadBackExactly) {
    DataMoments d;
    d.names = {"meanAssets:70-74:1", "shareOnFloor:all:1"};
    d.values = {0.1 + 0.2, 123456789.00000012};
    d.variances = {5e-324, 1.0 / 3.0};
    kestrune::testing::TempDir dir;
    kestrune::testing::writeText(dir.file("data.csv"), "old\n");
    writeDataMoments(d, dir.file("data.csv"), false);
    const std::vector<std::string> lines = kestrune::testing::lines(kestrune::testing::readText(dir.file("data.csv")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "moment,value,variance");
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string& line = lines[k + 1];
        const std::size_t a = line.find(','), b = line.find(',', a + 1);
        EXPECT_EQ(line.substr(0, a), d.names[k]);
        EXPECT_EQ(std::strtod(line.substr(a + 1, b - a - 1).c_str(), nullptr), d.values[k]) << line;
        EXPECT_EQ(std::strtod(line.substr(b + 1).c_str(), nullptr), d.variances[k]) << line;
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(DataMoments, RefusesAPathItCannotWrite) {
    kestrune::testing::TempDir dir;
    EXPECT_THROW(writeDataMoments({}, dir.file("missing/data.csv"), false), FileError);
    std::filesystem::create_directory(dir.file("taken"));
    EXPECT_THROW(writeDataMoments({}, dir.file("taken"), false), FileError);
}

TEST(SimulateMoments, RefusesAnOutputOverItsInputsBeforeTheRun) {
    kestrune::testing::TempDir dir;
    std::filesystem::create_directory(dir.file("io"));
    kestrune::testing::writeText(dir.file("io/prefvec.fmt"), "kept");
    kestrune::testing::writeText(dir.file("e.toml"), "program = \"kestrune45\"\ninputs = \"io\"\n");
    ::mkfifo(dir.file("pipe.csv").c_str(), 0600);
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
            simulateMoments(config, c.out, 1, [](const std::string&) {});
            ADD_FAILURE() << "accepted";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(kestrune::testing::readText(dir.file("io/prefvec.fmt")), "kept");
    EXPECT_EQ(kestrune::testing::readText(dir.file("e.toml")), "program = \"kestrune45\"\ninputs = \"io\"\n");
}

}  // namespace
