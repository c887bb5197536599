/*
 * Holds the helpers for reading an estimation's TOML: loading a document, resolving the paths in
 * it and reading its age bands. Problems in the file's text surface as InputError with the path
 * and, where known, the line.
 */
#include "estimate/toml_reader.h"

#include <filesystem>

#include "base/errors.h"
#include "formats/named_inputs.h"
#include "formats/regular_file.h"

namespace kestrune::estimate {

toml::table parseTomlFile(const std::string& path) {
    // The reader rule: a FIFO, a device or an endless file is refused by name, never waited on.
    std::error_code ec;
    // The error code overload makes a failed lookup count as a missing file instead of throwing a
    // filesystem error.
    if (!std::filesystem::exists(path, ec)) throw InputError(path + ": cannot open file");
    const std::string text = readRegularFile(path, "TOML file", inputs::kMaxTomlBytes);
    try {
        return toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        const auto line = e.source().begin.line;
        throw InputError(path + ": " + (line > 0 ? "line " + std::to_string(line) + ": " : "") +
                         std::string(e.description()));
    }
}

// An empty path stays empty, so an unset one does not turn into the base directory. Otherwise
// "../c.csv" under "/a/b" gives "/a/c.csv", by text alone: links are not followed and the file
// need not exist.
std::string resolve(const std::filesystem::path& base, const std::string& p) {
    if (p.empty()) return p;
    const std::filesystem::path path(p);
    return (path.is_absolute() ? path : base / path).lexically_normal().string();
}

// An absent key gives no bands, but an empty list is refused. The code relies on fail not
// returning, since the pointers are used right after it.
std::vector<std::pair<int, int>> cohortsOf(const Reader& r, const toml::table& doc) {
    std::vector<std::pair<int, int>> cohorts;
    const toml::node* n = doc.get("cohorts");
    if (!n) return cohorts;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) r.fail("cohorts", n, "must be a list of age bands [from, to]");
    for (const toml::node& band : *list) {
        const toml::array* pair = band.as_array();
        if (!pair || pair->size() != 2 || !(*pair)[0].as_integer() || !(*pair)[1].as_integer())
            r.fail("cohorts", &band, "must hold age bands of two whole numbers [from, to]");
        const int from = static_cast<int>((*pair)[0].as_integer()->get());
        const int to = static_cast<int>((*pair)[1].as_integer()->get());
        if (from > to) r.fail("cohorts", &band, "holds the band [" + std::to_string(from) + ", " +
                                                    std::to_string(to) + "], whose ages are reversed");
        // [25, 34] then [34, 44] is refused because both hold 34; [36, 44] passes, as gaps are
        // allowed.
        if (!cohorts.empty() && from <= cohorts.back().second)
            r.fail("cohorts", &band, "bands must be in increasing order and must not overlap");
        cohorts.emplace_back(from, to);
    }
    return cohorts;
}

}  // namespace kestrune::estimate
