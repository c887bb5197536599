/*
 * Checks a run's inputs, gathers the names of its text files and commits its outputs. The caller's
 * extra file passes through twice: its name joins the run's list, and its text is written later
 * under the same condition of a non-empty name.
 */
#include "driver/run_steps.h"

#include "base/errors.h"
#include "driver/manifest.h"
#include "driver/run_frame.h"

namespace kestrune {

void requireGridRange(const char* grid, int begin, int end, int points) {
    // An empty range passes, even at the top: with 100 points, [100, 100) is accepted and [0, 101)
    // is refused.
    if (!(0 <= begin && begin <= end && end <= points))
        throw InputError(std::string(grid) + " range [" + std::to_string(begin) + ", " + std::to_string(end) +
                         ") lies outside the grid's 0 .. " + std::to_string(points));
}

void checkShockInputs(const std::function<void()>& check, const char* refusedMessage, const std::string& dir,
                      const RunReporter& report) {
    try {
        // Other exceptions from the check pass through unchanged and without the message.
        check();
    } catch (const InputValueError& e) {
        report.message("%s", refusedMessage);
        throw FileError(joinPath(dir, e.file()), e.reason());
    }
}

std::vector<std::string> withExtraText(std::vector<std::string> textNames, const ExtraText& extra) {
    if (!extra.name.empty()) textNames.push_back(extra.name);
    return textNames;
}

std::vector<std::string> withCallerFiles(std::vector<std::string> textNames) {
    textNames.push_back(kManifestFile);
    return textNames;
}

void writeExtraText(const RunOutput& output, const ExtraText& extra) {
    // content() is called only when its text will be written, so a run without text output never
    // builds it.
    if (!extra.name.empty() && output.writesText()) output.textFile(extra.name, extra.content());
}

void commitResults(const RunOutput& output, RunReporter& report, const char* program) {
    const CommitTimes committed = output.commit([&](const std::string& dir) {
        report.progress("committing results", 0, 1, "%s: waiting for another run's commit into %s\n", program,
                        dir.c_str());
    });
    report.progress("committing results", 1, 1,
                    "%s: results in place (fsync %.3f s, renames %.3f s, earlier results removed %.3f s)\n", program,
                    committed.sync, committed.rename, committed.cleanup);
}

}  // namespace kestrune
