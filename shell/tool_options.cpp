/*
 * Runs a CLI11 app over argv and turns the exceptions CLI11 uses for control flow into the
 * callers' terms: a request for help or the version becomes a false return, a parse error an
 * InputError.
 */
#include "shell/tool_options.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/version.h"

namespace kestrune {

bool parseToolOptions(CLI::App& app, int argc, char** argv, bool print) {
    // A tool that declares its own --version keeps it.
    if (!app.get_option_no_throw("--version")) app.set_version_flag("--version", std::string(), "Print the version and exit");
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand before
    // the general one.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        if (print) std::fputs(app.help().c_str(), stdout);
        return false;
    } catch (const CLI::CallForVersion&) {
        if (print) std::fputs(versionLine(app.get_name()).c_str(), stdout);
        return false;
    } catch (const CLI::ParseError& e) {
        throw InputError(std::string(e.what()) + " (see --help)");
    }
    return true;
}

}  // namespace kestrune
