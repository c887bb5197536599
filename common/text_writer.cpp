#include "common/text_writer.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "common/errors.h"

namespace kestrune {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

std::size_t padLeft(char* out, const char* body, std::size_t len, int width) {
    std::size_t pad = (width > 0 && static_cast<std::size_t>(width) > len) ? width - len : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, body, len);
    return pad + len;
}

std::string reason(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

}  // namespace

std::size_t formatFixed(char* out, double v, int width, int precision) {
    char body[kMaxFixedChars];
    std::size_t len;
    if (std::isnan(v)) {
        const char* s = std::signbit(v) ? "-nan" : "nan";
        len = std::strlen(s);
        std::memcpy(body, s, len);
    } else if (std::isinf(v)) {
        const char* s = v < 0 ? "-inf" : "inf";
        len = std::strlen(s);
        std::memcpy(body, s, len);
    } else {
        // Shortest exact fixed-point conversion, the same digits and rounding
        // (of the exact binary value, ties to even) as printf.
        auto r = std::to_chars(body, body + sizeof body, v, std::chars_format::fixed, precision);
        len = static_cast<std::size_t>(r.ptr - body);
    }
    return padLeft(out, body, len, width);
}

std::size_t formatInt(char* out, long long v, int width) {
    char body[32];
    auto r = std::to_chars(body, body + sizeof body, v);
    return padLeft(out, body, static_cast<std::size_t>(r.ptr - body), width);
}

void TextBuffer::grow(std::size_t needed) {
    const std::size_t capacity = std::max(2 * capacity_, needed);
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(fresh.get(), data_.get(), size_);
    data_ = std::move(fresh);
    capacity_ = capacity;
}

void TextBuffer::fixed(double v, int width, int precision) {
    room(kMaxFixedChars + static_cast<std::size_t>(width > 0 ? width : 0));
    size_ += formatFixed(data_.get() + size_, v, width, precision);
}

void TextBuffer::integer(long long v, int width) {
    room(32 + static_cast<std::size_t>(width > 0 ? width : 0));
    size_ += formatInt(data_.get() + size_, v, width);
}

void TextBuffer::text(std::string_view s) {
    room(s.size());
    std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
}

TextWriter::TextWriter(std::string path) : path_(std::move(path)) {
    tmpPath_ = path_ + ".tmp." + std::to_string(::getpid());
    file_ = std::fopen(tmpPath_.c_str(), "w");
    if (!file_) throw FileError(path_, reason("cannot create file"));
    buf_.resize(2 * kFlushBytes);
}

TextWriter::~TextWriter() {
    if (file_) {
        std::fclose(file_);
        std::remove(tmpPath_.c_str());
    }
}

void TextWriter::writeOut() {
    if (used_ == 0) return;
    if (std::fwrite(buf_.data(), 1, used_, file_) != used_) throw FileError(path_, reason("write failed"));
    used_ = 0;
}

void TextWriter::reserveRoom(std::size_t n) {
    if (used_ + n > buf_.size()) {
        writeOut();
        if (n > buf_.size()) buf_.resize(n);
    }
}

void TextWriter::fixed(double v, int width, int precision) {
    reserveRoom(kMaxFixedChars + static_cast<std::size_t>(width > 0 ? width : 0));
    used_ += formatFixed(buf_.data() + used_, v, width, precision);
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::integer(long long v, int width) {
    reserveRoom(32 + static_cast<std::size_t>(width > 0 ? width : 0));
    used_ += formatInt(buf_.data() + used_, v, width);
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::text(std::string_view s) {
    if (s.size() >= kFlushBytes) {
        writeOut();
        if (std::fwrite(s.data(), 1, s.size(), file_) != s.size())
            throw FileError(path_, reason("write failed"));
        return;
    }
    reserveRoom(s.size());
    std::memcpy(buf_.data() + used_, s.data(), s.size());
    used_ += s.size();
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::put(char c) {
    reserveRoom(1);
    buf_[used_++] = c;
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::printf(const char* format, ...) {
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        throw FileError(path_, "formatting failed");
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(copy);
        text(std::string_view(small, n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    text(std::string_view(big.data(), n));
}

void TextWriter::flush() {
    writeOut();
    if (std::fflush(file_) != 0) throw FileError(path_, reason("write failed"));
}

void TextWriter::commit() {
    if (!file_) return;
    writeOut();
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        std::remove(tmpPath_.c_str());
        throw FileError(path_, reason("write failed"));
    }
    if (std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        std::remove(tmpPath_.c_str());
        errno = saved;
        throw FileError(path_, reason("cannot replace file"));
    }
}

void writeTextFile(const std::string& path, std::string_view content) {
    TextWriter w(path);
    w.text(content);
    w.commit();
}

}  // namespace kestrune
