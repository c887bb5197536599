/*
 * Turns a key that does not belong in a TOML table into one refusal message. unknownKey finds the
 * key and hands it to unknownKeyMessage, which asks didYouMean for a guess, and that puts the
 * ranking from closeNames into words. The functions share no state, and having no guess is passed
 * up as an empty result, not as an error.
 */
#include "formats/toml_keys.h"

#include <algorithm>
#include <cctype>

namespace kestrune {

namespace {

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row is enough: row[j] holds the previous row's cost until it is overwritten, and
        // diagonal saves the overwritten cost of column j - 1 for the match or substitution.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> closeNames(const std::string& name, const std::vector<std::string>& known) {
    std::vector<std::pair<std::size_t, std::string>> scored;
    const std::string target = lower(name);
    for (const std::string& candidate : known) {
        const std::string k = lower(candidate);
        std::size_t d = editDistance(target, k);
        if (k.find(target) != std::string::npos || target.find(k) != std::string::npos) d = std::min<std::size_t>(d, 1);
        // The limit grows with the name: up to 8 characters allow 2 edits, 12 allow 4.
        if (d <= std::max<std::size_t>(2, target.size() / 3)) scored.push_back({d, candidate});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
    return out;
}

std::string didYouMean(const std::string& name, const std::vector<std::string>& known) {
    const std::vector<std::string> close = closeNames(name, known);
    if (close.empty()) return "";
    std::string what = "did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i)
        what += (i == 0 ? "" : i + 1 == close.size() ? " or " : ", ") + close[i];
    return what + "?";
}

// The guess uses the part of key after its last dot; without a dot, npos + 1 wraps to 0 and the
// whole key is used.
std::string unknownKeyMessage(const std::string& key, const toml::node& node, const std::string& kind,
                              const std::vector<std::string>& known) {
    const auto line = node.source().begin.line;
    std::string what = "'" + key + "'" + (line > 0 ? " (line " + std::to_string(line) + ")" : "") +
                       " is not a key of " + kind + " (";
    // The guess from the key's own name, not the prefix that places it.
    const std::string guess = didYouMean(key.substr(key.find_last_of('.') + 1), known);
    if (!guess.empty()) what += guess + " ";
    what += "known:";
    for (std::size_t i = 0; i < known.size(); ++i) what += (i ? ", " : " ") + known[i];
    return what + ")";
}

std::optional<std::string> unknownKey(const toml::table& t, const std::string& prefix, const std::string& kind,
                                      const std::vector<std::string>& known) {
    for (const auto& [key, node] : t) {
        const std::string k(key.str());
        // The match is exact in case, so "Sex" is refused where only "sex" is known, and "sex" is
        // then the guess at distance 0.
        if (std::find(known.begin(), known.end(), k) == known.end())
            return unknownKeyMessage(prefix + k, node, kind, known);
    }
    return std::nullopt;
}

}  // namespace kestrune
