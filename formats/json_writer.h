// A small JSON writer for the records the tools leave beside their results
// (manifest.json): objects, arrays, strings, numbers, booleans and null,
// written with two-space indentation, one member or element a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view s);
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
    JsonWriter& value(bool b);
    JsonWriter& value(int n) { return value(static_cast<long long>(n)); }
    JsonWriter& value(long long n);
    // The shortest text that reads back as the same double; NaN and the
    // infinities, which JSON cannot hold, as null.
    JsonWriter& value(double x);
    JsonWriter& null();
    // key(name).value(v)
    template <class T>
    JsonWriter& member(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }

    // The text, ending in a line break once the outermost value is closed.
    const std::string& text() const { return out_; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string out_;
    std::vector<bool> hasMembers_;  // one per open object or array
    bool afterKey_ = false;
};

// A JSON string literal of s, quotes included (control characters, quotes
// and backslashes escaped; other bytes, UTF-8 included, as they are).
std::string jsonString(std::string_view s);

}  // namespace kestrune
