// The reading of the estimator's TOML files: typed keys refused by name and
// line, paths resolved against the file's directory, the cohort bands.
#pragma once

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <toml++/toml.h>

#include "base/errors.h"
#include "formats/toml_keys.h"

namespace kestrune::estimate {

// The parsed file; throws InputError naming the file (and the line) when it
// cannot be opened or is not TOML.
toml::table parseTomlFile(const std::string& path);

class Reader {
public:
    // `kind` names the table in the unknown-key message: "is not a key of <kind>".
    explicit Reader(std::string file, std::string kind = "an estimation")
        : file_(std::move(file)), kind_(std::move(kind)) {}

    [[noreturn]] void fail(const std::string& key, const toml::node* n, const std::string& what) const {
        std::string line;
        if (n && n->source().begin.line > 0) line = " (line " + std::to_string(n->source().begin.line) + ")";
        throw InputError(file_ + ": '" + key + "'" + line + " " + what);
    }

    void knownKeys(const toml::table& t, const std::string& prefix, const std::set<std::string>& known) const {
        if (const auto refusal = unknownKey(t, prefix, kind_, {known.begin(), known.end()}))
            throw InputError(file_ + ": " + *refusal);
    }

    std::string string(const toml::table& t, const std::string& prefix, const char* key, bool required,
                       const std::string& fallback = "") const {
        const toml::node* n = t.get(key);
        if (!n) {
            if (required) fail(prefix + key, nullptr, "is missing");
            return fallback;
        }
        const auto* s = n->as_string();
        if (!s) fail(prefix + key, n, "must be a string");
        if (s->get().empty()) fail(prefix + key, n, "is empty");
        return s->get();
    }

    long long integer(const toml::table& t, const std::string& prefix, const char* key, long long fallback,
                      long long lowest, long long highest) const {
        const toml::node* n = t.get(key);
        if (!n) return fallback;
        const auto* i = n->as_integer();
        if (!i) fail(prefix + key, n, "must be a whole number");
        const long long v = i->get();
        if (v < lowest || v > highest)
            fail(prefix + key, n,
                 "is " + std::to_string(v) + "; it must be " + std::to_string(lowest) + " to " +
                     std::to_string(highest));
        return v;
    }

    // A finite number (an integer is taken as one); `present` says whether it was there.
    double number(const toml::table& t, const std::string& prefix, const char* key, bool required,
                  double fallback, bool* present = nullptr) const {
        const toml::node* n = t.get(key);
        if (present) *present = n != nullptr;
        if (!n) {
            if (required) fail(prefix + key, nullptr, "is missing");
            return fallback;
        }
        double v;
        if (const auto* d = n->as_floating_point())
            v = d->get();
        else if (const auto* i = n->as_integer())
            v = static_cast<double>(i->get());
        else
            fail(prefix + key, n, "must be a number");
        if (!std::isfinite(v)) fail(prefix + key, n, "must be finite");
        return v;
    }

    const std::string& file() const { return file_; }

private:
    std::string file_, kind_;
};

// p against base unless absolute, lexically normal; empty stays empty.
std::string resolve(const std::filesystem::path& base, const std::string& p);

// The optional "cohorts": bands [from, to] of whole ages, increasing, not
// overlapping.
std::vector<std::pair<int, int>> cohortsOf(const Reader& r, const toml::table& doc);

}  // namespace kestrune::estimate
