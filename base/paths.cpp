/*
 * Joins directory and file names as text, and creates directory trees, reporting failure as
 * FileError.
 */
#include "base/paths.h"

#include <filesystem>
#include <system_error>

#include "base/errors.h"

namespace kestrune {

std::string joinPath(const std::string& dir, const std::string& name) {
    // Without this, an empty dir would give "/name", at the root.
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

void createDirectories(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw FileError(dir, "cannot create directory (" + ec.message() + ")");
}

}  // namespace kestrune
