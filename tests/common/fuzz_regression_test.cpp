#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "test_dir.h"

// Every input the fuzzer ever found (and a few hand-made hostile headers) is
// replayed: the reader returns what the bytes hold or throws FileError.
TEST(MatrixFuzzRegressions, ReplayEveryKeptInput) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KESTRUNE_FUZZ_REGRESSIONS)) {
        SCOPED_TRACE(entry.path().string());
        const auto bytes = kestrune::testing::readBytes(entry.path().string());
        try {
            const kestrune::Matrix m = kestrune::parseMatrix(bytes.data(), bytes.size(), entry.path().string());
            EXPECT_LE(m.data.size() * 8, bytes.size());
        } catch (const kestrune::FileError& e) {
            EXPECT_NE(std::string(e.what()).find(entry.path().filename().string()), std::string::npos);
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
