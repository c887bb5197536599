/*
 * Builds JSON text in a string while tracking the open objects and arrays on a stack. Keys, values
 * and opening brackets first pass through beforeValue, which alone decides on commas, line breaks
 * and indentation. Calls must nest properly, with a key before each value in an object.
 */
#include "formats/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kestrune {

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void JsonWriter::beforeValue() {
    // A value after a key stays on the key's line; the key has already placed the comma and
    // indentation.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (hasMembers_.empty()) {
        if (!out_.empty()) throw std::logic_error("JsonWriter: a second value at the top level");
        return;
    }
    if (hasMembers_.back()) out_ += ',';
    hasMembers_.back() = true;
    out_ += '\n';
    out_.append(2 * hasMembers_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    hasMembers_.push_back(false);
}

void JsonWriter::close(char bracket) {
    // A key still waiting for its value also blocks closing.
    if (hasMembers_.empty() || afterKey_) throw std::logic_error("JsonWriter: close without an open value");
    const bool any = hasMembers_.back();
    hasMembers_.pop_back();
    // An empty object or array closes on the same line, as {} or []. Popping first puts the
    // bracket at the parent's indentation.
    if (any) {
        out_ += '\n';
        out_.append(2 * hasMembers_.size(), ' ');
    }
    out_ += bracket;
    if (hasMembers_.empty()) out_ += '\n';
}

JsonWriter& JsonWriter::beginObject() {
    open('{');
    return *this;
}
JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}
JsonWriter& JsonWriter::beginArray() {
    open('[');
    return *this;
}
JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    if (afterKey_) throw std::logic_error("JsonWriter: two keys in a row");
    beforeValue();
    out_ += jsonString(name);
    out_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
    beforeValue();
    out_ += jsonString(s);
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(long long n) {
    beforeValue();
    out_ += std::to_string(n);
    return *this;
}

JsonWriter& JsonWriter::value(double x) {
    // Must come before beforeValue, since null calls it itself; twice would add a stray comma.
    if (!std::isfinite(x)) return null();
    beforeValue();
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    out_.append(buf, end);
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

}  // namespace kestrune
