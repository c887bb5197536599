// Comparing what two runs wrote: every file of one directory against the
// other's, byte for byte, and standard output without its elapsed-time line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/common/test_dir.h"

namespace kestrune::testing {

inline std::vector<std::string> fileNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// actualDir holds exactly the files of expectedDir but `absent`, each with
// the same bytes; `unequal` files (a run's own clock) are only present.
inline void expectSameFiles(const std::string& expectedDir, const std::string& actualDir,
                            const std::set<std::string>& absent, const std::set<std::string>& unequal = {}) {
    std::vector<std::string> want;
    for (const std::string& f : fileNames(expectedDir))
        if (!absent.count(f)) want.push_back(f);
    EXPECT_EQ(fileNames(actualDir), want);
    for (const std::string& f : want) {
        if (!unequal.count(f)) {
            EXPECT_TRUE(readBytes(expectedDir + "/" + f) == readBytes(actualDir + "/" + f)) << f << " differs";
        }
    }
}

// Standard output without the "This program ends in ..." line.
inline std::string withoutElapsed(const std::string& out) {
    std::string kept;
    for (const std::string& line : lines(out))
        if (line.find("This program ends in") == std::string::npos) kept += line + "\n";
    return kept;
}

}  // namespace kestrune::testing
