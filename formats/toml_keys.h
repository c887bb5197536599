// The one refusal of a key a TOML table does not have, for every TOML file
// the tools read (named inputs, estimations, data moments, policies, batch
// and sweep files): the key, its line, what it is not a key of, the known
// keys closest to it and all the known keys.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <toml++/toml.h>

namespace kestrune {

// The names of `known` closest to `name` (case ignored; a name inside the
// other counts as one edit), at most three, closest first, in known's order
// among equals; empty when none is close.
std::vector<std::string> closeNames(const std::string& name, const std::vector<std::string>& known);

// "did you mean a, b or c?" of closeNames(name, known); empty when none is close.
std::string didYouMean(const std::string& name, const std::vector<std::string>& known);

// "'<key>' (line N) is not a key of <kind> (did you mean x? known: a, b, c)",
// the line where the node has one, the guess where one is close.
std::string unknownKeyMessage(const std::string& key, const toml::node& node, const std::string& kind,
                              const std::vector<std::string>& known);

// The message for the first key of `t` not in `known` (named prefix + key),
// nothing when every key is known.
std::optional<std::string> unknownKey(const toml::table& t, const std::string& prefix, const std::string& kind,
                                      const std::vector<std::string>& known);

}  // namespace kestrune
