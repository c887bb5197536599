/*
 * Puts CLI11's outcomes and the file system's error codes into the program's own terms: a plain
 * false for a help request, an InputError or a FileError for a failure.
 */
#include "common/tool_options.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/errors.h"

namespace kestrune {

bool parseToolOptions(CLI::App& app, int argc, char** argv, bool print) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a kind of ParseError, so its handler has to come first, or --help
        // would be reported as a bad option.
        if (print) std::fputs(app.help().c_str(), stdout);
        return false;
    } catch (const CLI::ParseError& e) {
        throw InputError(std::string(e.what()) + " (see --help)");
    }
    return true;
}

void createDirectories(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw FileError(dir, "cannot create directory (" + ec.message() + ")");
}

}  // namespace kestrune
