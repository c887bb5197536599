// What the readers of a runs file share: a TOML node's line for messages,
// the refusal naming the file, and paths resolved against the file's
// directory. Internal to batch/.
#pragma once

#include <filesystem>
#include <string>
#include <toml++/toml.h>

#include "base/errors.h"

namespace kestrune::batchfile {

inline std::string lineOf(const toml::node& n) {
    const auto line = n.source().begin.line;
    return line > 0 ? " (line " + std::to_string(line) + ")" : "";
}

[[noreturn]] inline void fail(const std::string& file, const std::string& what) {
    throw InputError(file + ": " + what);
}

inline std::string resolve(const std::filesystem::path& base, const std::string& p) {
    const std::filesystem::path path(p);
    return (path.is_absolute() ? path : base / path).lexically_normal().string();
}

// An option the batch gives itself or that would end the run before it starts.
inline bool reservedOption(const std::string& o) {
    for (const char* name : {"--iofiles", "--output", "--help", "--version", "-h"}) {
        const std::string n = name;
        if (o == n || o.rfind(n + "=", 0) == 0) return true;
    }
    return false;
}

}  // namespace kestrune::batchfile
