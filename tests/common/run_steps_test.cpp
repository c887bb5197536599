/*
 * Checks three steps of a run: refusing a share of a grid that lies outside it, turning a refused
 * shock parameter into a printed message plus an error carrying the input's path, and committing
 * staged results. The last two tests give RunReporter callbacks that append to locals, so the
 * reported text can be compared afterwards.
 */
#include "driver/run_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "numerics/ar1.h"
#include "base/errors.h"
#include "tests/common/test_dir.h"

namespace {

using namespace kestrune;

TEST(RunSteps, GridShareInsideTheGridOrRefusedWithItsRange) {
    // The range is half-open, so end may equal the grid size of 200, and begin == end is an empty
    // share, accepted even at 200. Refused are a negative begin, an end below begin, and an end of
    // 201.
    struct Case {
        int begin, end;
        bool inside;
    } cases[] = {{0, 200, true}, {0, 0, true}, {200, 200, true}, {17, 18, true},
                 {-1, 10, false}, {10, 9, false}, {0, 201, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + ", " + std::to_string(c.end));
        if (c.inside) {
            EXPECT_NO_THROW(requireGridRange("asset-grid", c.begin, c.end, 200));
            continue;
        }
        try {
            requireGridRange("asset-grid", c.begin, c.end, 200);
            ADD_FAILURE() << "no error";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), "asset-grid range [" + std::to_string(c.begin) + ", " +
                                                 std::to_string(c.end) + ") lies outside the grid's 0 .. 200");
        }
    }
}

// A refused shock parameter: the program's own AR(1) text as the run's
// message, then the error naming the file where the inputs came from.
TEST(RunSteps, RefusedShockParameterPrintsTheProgramsMessageAndNamesTheFile) {
    const auto refuse = [] { throw ar1ParameterError("medexvec.fmt", 0, "rhoHC", 1.5, "0 <= rhoHC < 1"); };
    for (const char* program : {"first wording\n", "second wording\n"}) {
        // The directory is joined by plain concatenation and so carries its own slash: "io/" gives
        // "io/medexvec.fmt", and "" leaves the bare name.
        for (const std::string dir : {"", "io/"}) {
            std::string printed;
            const RunReporter report([&](std::string_view text) { printed += text; }, {});
            try {
                checkShockInputs(refuse, program, dir, report);
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.path(), dir + "medexvec.fmt");
                EXPECT_EQ(std::string(e.what()), dir + std::string(ar1ParameterError("medexvec.fmt", 0, "rhoHC", 1.5,
                                                                                     "0 <= rhoHC < 1").what()));
            }
            EXPECT_EQ(printed, program);
        }
    }
    std::string printed;
    const RunReporter quiet([&](std::string_view text) { printed += text; }, {});
    EXPECT_NO_THROW(checkShockInputs([] {}, "message\n", "io", quiet));
    EXPECT_EQ(printed, "");
}

TEST(RunSteps, CommitPutsTheFilesInPlaceAndReportsItsTimes) {
    kestrune::testing::TempDir out;
    std::vector<std::string> lines;
    RunReporter report({}, [&](const ProgressEvent& e) {
        EXPECT_EQ(e.phase, "committing results");
        lines.emplace_back(e.line);
    });
    const RunOutput output(out.path(), "", RunOutput::Staged{false});
    // prepare names the file first, textFile then writes it, and commitResults puts it under the
    // name read below.
    output.prepare({"a.txt"}, {});
    output.textFile("a.txt", "x\n");
    commitResults(output, report, "kestrune20");
    EXPECT_EQ(kestrune::testing::readText(out.file("a.txt")), "x\n");
    ASSERT_EQ(lines.size(), 1u);
    double sync = -1, rename = -1, cleanup = -1;
    // The count of 3 proves that the numbers were read, not that the text after the last one
    // matched; the check of the final newline covers the line's end.
    EXPECT_EQ(std::sscanf(lines[0].c_str(),
                          "kestrune20: results in place (fsync %lf s, renames %lf s, earlier results removed %lf s)\n",
                          &sync, &rename, &cleanup),
              3)
        << lines[0];
    EXPECT_GE(sync, 0);
    EXPECT_EQ(lines[0].back(), '\n');
}

}  // namespace
