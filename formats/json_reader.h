// Reads back the JSON the tools write (manifest.json): objects, arrays,
// strings, numbers, booleans and null, into a tree of values.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;                                          // a string's value
    std::vector<JsonValue> elements;                           // an array's
    std::vector<JsonMember> members;                           // an object's, in order

    // The member `name` of an object; null when there is none or this is no object.
    const JsonValue* member(std::string_view name) const;
};

// A member of an object (a struct, not a pair: a pair of a type still being
// defined is not allowed, and clang's library refuses it).
struct JsonMember {
    std::string name;
    JsonValue value;
};

// The value of a JSON text. Throws FileError(source, "line N: <what>") for
// text that is not JSON.
JsonValue parseJson(std::string_view text, const std::string& source);

// The JSON file at `path`, read as every reader reads (a regular file, at
// most 64 MiB).
JsonValue readJsonFile(const std::string& path);

}  // namespace kestrune
