/*
 * Parses JSON text by recursive descent into a tree of JsonValue that owns copies of its strings.
 * One cursor runs forward through the text: value looks at the next character, picks the form and
 * calls itself for nested members and elements. A failure at any depth throws with the current
 * line, so callers never receive a partial tree. readJsonFile adds only the reading of the file
 * and uses its path as the name in errors.
 */
#include "formats/json_reader.h"

#include <algorithm>
#include <cstdlib>

#include "base/errors.h"
#include "formats/regular_file.h"

namespace kestrune {

// Searches in stored order, so the first of two equal names wins. A value that is no object has an
// empty list and yields null. The pointer leads into this value's own list and lasts only while
// that list is unchanged.
const JsonValue* JsonValue::member(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

namespace {

// Holds a view of the text and a reference to the source name, so both must outlive it. The cursor
// is never reset: one Parser serves one document.
class Parser {
public:
    Parser(std::string_view text, const std::string& source) : s_(text), source_(source) {}

    JsonValue document() {
        JsonValue v = value(0);
        space();
        // Only white space may follow the outermost value, so "1 2" fails here.
        if (at_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < at_ && i < s_.size(); ++i) line += s_[i] == '\n';
        throw FileError(source_, "line " + std::to_string(line) + ": " + what);
    }
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    // White space is skipped even when the answer is false, which leaves the cursor on the next
    // token for whatever the caller tries next.
    bool take(char c) {
        space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("'") + c + "' expected");
    }
    // Skips no white space; value has done so already. Letters after the word are left in place,
    // so "truex" fails at the next separator or at the end check.
    bool word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    // Four hex digits reach at most 0xffff, so three bytes are the longest form. For example 0xe9
    // becomes 0xc3 0xa9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (at_ >= s_.size()) fail("unterminated string");
            const char c = s_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) fail("unterminated string");
            const char e = s_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    // Checked first because substr would quietly return fewer than four characters
                    // near the end.
                    if (at_ + 4 > s_.size()) fail("short \\u escape");
                    const std::string hex(s_.substr(at_, 4));
                    char* end = nullptr;
                    const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
                    if (end != hex.c_str() + 4) fail("bad \\u escape");
                    at_ += 4;
                    appendUtf8(out, static_cast<unsigned>(cp));
                    break;
                }
                default: fail("bad escape");
            }
        }
    }
    JsonValue value(int depth) {
        // The outermost value has depth 0. The limit bounds the recursion, and with it the stack
        // that nested input can use.
        if (depth > 64) fail("nested too deep");
        space();
        if (at_ >= s_.size()) fail("a value expected");
        JsonValue v;
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = JsonValue::Kind::object;
            // The empty object needs its own exit because the loop below demands a key each time
            // round. For the same reason a comma before the closing brace fails.
            if (take('}')) return v;
            do {
                space();
                std::string key = string();
                expect(':');
                v.members.push_back({std::move(key), value(depth + 1)});
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at_;
            v.kind = JsonValue::Kind::array;
            if (take(']')) return v;
            do v.elements.push_back(value(depth + 1));
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = JsonValue::Kind::string;
            v.text = string();
        } else if (word("true")) {
            v.kind = JsonValue::Kind::boolean;
            v.boolean = true;
        } else if (word("false")) {
            // `boolean` starts as false and `kind` as null, so neither this branch nor the one for
            // null has more to set.
            v.kind = JsonValue::Kind::boolean;
        } else if (word("null")) {
        } else {
            // strtod needs a terminated string, which a view does not promise, so it gets a short
            // copy. The cursor then moves by what strtod used: 2 characters for "12,".
            const std::string rest(s_.substr(at_, std::min<std::size_t>(64, s_.size() - at_)));
            char* end = nullptr;
            v.kind = JsonValue::Kind::number;
            v.number = std::strtod(rest.c_str(), &end);
            if (end == rest.c_str()) fail("a value expected");
            at_ += static_cast<std::size_t>(end - rest.c_str());
        }
        return v;
    }

    std::string_view s_;
    const std::string& source_;
    std::size_t at_ = 0;
};

}  // namespace

JsonValue parseJson(std::string_view text, const std::string& source) { return Parser(text, source).document(); }

JsonValue readJsonFile(const std::string& path) {
    return parseJson(readRegularFile(path, "JSON file", std::uint64_t{64} << 20), path);
}

}  // namespace kestrune
