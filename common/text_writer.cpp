/*
 * Formats numbers as printf would, but faster, and collects the text in memory before it reaches a
 * file. formatFixed tries the integer arithmetic of fastFixed first and falls back to
 * std::to_chars for what that declines. TextBuffer keeps its text in a growing block, while
 * TextWriter sends its buffer to a temporary file whenever enough has gathered. Only commit puts
 * the file under its final name; a writer destroyed without it deletes the temporary file, so an
 * interrupted run leaves any earlier result in place.
 */
#include "common/text_writer.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "common/errors.h"

namespace kestrune {

namespace {

// Each successful TextWriter append ends with fewer than this many bytes pending. The buffer
// starts at twice the size, so any shorter string fits without growing it.
constexpr std::size_t kFlushBytes = 1 << 20;

// Width is a minimum: a longer body is written whole, and zero or negative widths add nothing. For
// "1.50" and width 6 it writes two spaces and returns 6. No terminator is added, and out must have
// room for the larger of width and len.
std::size_t padLeft(char* out, const char* body, std::size_t len, int width) {
    std::size_t pad = (width > 0 && static_cast<std::size_t>(width) > len) ? width - len : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, body, len);
    return pad + len;
}

std::string reason(const char* what) { return std::string(what) + " (" + std::strerror(errno) + ")"; }

// Decimal digits of 0 <= v < 10^20, two at a time, right-aligned ending at end.
char* digitsBackward(char* end, std::uint64_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // For 12345 the loop writes 45, then 23, and leaves 1 for the single-digit branch. Zero also
    // takes that branch, so at least one digit is written.
    while (v >= 100) {
        const unsigned pair = static_cast<unsigned>(v % 100);
        v /= 100;
        end -= 2;
        std::memcpy(end, kPairs + 2 * pair, 2);
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// Exactly `count` digits of v < 10^count, zero-padded, ending at end.
void digitsFixedCount(char* end, std::uint64_t v, int count) {
    // For example, v = 7 with count 3 gives "007", which keeps the leading zeros of a fraction.
    char* start = digitsBackward(end, v);
    while (end - start < count) *--start = '0';
}

// The fixed-point digits of a finite v with 1 <= precision <= 20 and
// |v| < 2^63, as printf forms them: the exact binary value rounded to
// `precision` decimals, ties to even. The integer part is exact in 64 bits;
// the fraction f = m 2^-s gives f 10^p = m 5^p / 2^(s-p) exactly in 128 bits,
// whose quotient and remainder decide the rounding. Returns 0 when v is
// outside that range.
std::size_t fastFixed(char* body, double v, int precision) {
    const double a = std::fabs(v);
    // Written as a negated comparison so that NaN is turned away too. Larger values and infinities
    // must not reach the cast below, where they would be out of range.
    if (!(a < 0x1p63) || precision < 1 || precision > 20) return 0;
    std::uint64_t whole = static_cast<std::uint64_t>(a);
    const double f = a - static_cast<double>(whole);  // exact
    static constexpr std::uint64_t kPow5[21] = {1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL,
                                                390625ULL, 1953125ULL, 9765625ULL, 48828125ULL, 244140625ULL,
                                                1220703125ULL, 6103515625ULL, 30517578125ULL, 152587890625ULL,
                                                762939453125ULL, 3814697265625ULL, 19073486328125ULL,
                                                95367431640625ULL};
    using U128 = unsigned __int128;
    // 10^20 does not fit in 64 bits, hence the 128-bit type.
    const U128 scale = static_cast<U128>(kPow5[precision]) << precision;  // 10^precision
    U128 frac = 0;
    if (f != 0) {
        std::uint64_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // f is never negative, so the sign bit is clear and the shift leaves the exponent field
        // alone.
        const int exponent = static_cast<int>(bits >> 52);
        if (exponent == 0) return 0;  // subnormal: leave to the general path
        // Puts back the leading 1 bit that a normal double leaves implicit, so m lies in [2^52,
        // 2^53).
        const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
        const int shift = 1075 - exponent - precision;  // f = m 2^-(1075 - exponent), shift >= 33
        if (shift < 128) {
            const U128 t = static_cast<U128>(m) * kPow5[precision];  // < 2^100
            frac = t >> shift;
            // Take 0.125 at precision 2: m = 2^52, shift = 53 and t = 25 * 2^52, so frac is 12 and
            // rest equals half. The tie leaves the even 12, giving "0.12"; an odd frac would be
            // raised.
            const U128 rest = t - (frac << shift), half = static_cast<U128>(1) << (shift - 1);
            if (rest > half || (rest == half && (frac & 1))) ++frac;
        }  // else f 10^p < 2^-27: rounds to 0
        // Rounding can fill the fraction completely: 0.999 at precision 2 gives frac = 100, which
        // has to become 1.00.
        if (frac == scale) {
            frac = 0;
            ++whole;
        }
    }
    // Enough for a sign, 19 integer digits, the point and 20 decimals, 41 characters in all.
    char digits[48];
    char* end = digits + sizeof digits;
    // The fraction's digits: up to 20, in two halves of at most 10.
    constexpr std::uint64_t kTen10 = 10000000000ULL;
    if (precision > 10) {
        // 10^10 = 2^10 5^10, and frac < 10^20 < 2^67: the quotient in 64 bits.
        const std::uint64_t high = static_cast<std::uint64_t>(frac >> 10) / 9765625ULL;
        // What remains after removing high is below 10^10, so it fits in 64 bits and in the ten
        // digits written next.
        const std::uint64_t low = static_cast<std::uint64_t>(frac - static_cast<U128>(high) * kTen10);
        digitsFixedCount(end, low, 10);
        digitsFixedCount(end - 10, high, precision - 10);
    } else {
        digitsFixedCount(end, static_cast<std::uint64_t>(frac), precision);
    }
    char* start = end - precision;
    *--start = '.';
    start = digitsBackward(start, whole);
    // The sign bit, not a comparison, keeps the minus on -0.0 and on values that round to zero:
    // -0.001 at precision 2 gives "-0.00".
    if (std::signbit(v)) *--start = '-';
    const std::size_t len = static_cast<std::size_t>(end - start);
    std::memcpy(body, start, len);
    return len;
}

}  // namespace

// A zero length from fastFixed means it declined the value; a success has at least three
// characters, such as "0.0". The result has no terminator, and the caller must provide the space,
// since out is written without a bound.
std::size_t formatFixed(char* out, double v, int width, int precision) {
    char body[kMaxFixedChars];
    std::size_t len = fastFixed(body, v, precision);
    if (len) {
        // done
    } else if (std::isnan(v)) {
        // Comparisons with NaN are false, so its sign can only be read from the sign bit.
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

// A 64-bit integer needs at most 20 characters, sign included. The callers reserve the same 32
// plus the width.
std::size_t formatInt(char* out, long long v, int width) {
    char body[32];
    auto r = std::to_chars(body, body + sizeof body, v);
    return padLeft(out, body, static_cast<std::size_t>(r.ptr - body), width);
}

// Doubling keeps repeated appends cheap, and the maximum covers a single request beyond that. The
// new block is uninitialised; only the first size_ bytes carry meaning.
void TextBuffer::grow(std::size_t needed) {
    const std::size_t capacity = std::max(2 * capacity_, needed);
    auto fresh = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(fresh.get(), data_.get(), size_);
    data_ = std::move(fresh);
    capacity_ = capacity;
}

void TextBuffer::fixed(double v, int width, int precision) {
    // Space for the longest result must exist before formatting, because formatFixed writes
    // straight into the buffer.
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

// The process id keeps the temporary names of concurrent processes on one machine apart. Being
// beside the target, the file can be renamed without copying.
TextWriter::TextWriter(std::string path) : path_(std::move(path)) {
    tmpPath_ = path_ + ".tmp." + std::to_string(::getpid());
    file_ = std::fopen(tmpPath_.c_str(), "w");
    if (!file_) throw FileError(path_, reason("cannot create file"));
    buf_.resize(2 * kFlushBytes);
}

TextWriter::~TextWriter() {
    // Still open means not committed: pending text is dropped and the temporary file removed.
    // commit clears file_, so nothing happens here afterwards.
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

// Emptying the buffer comes first; it grows only for a single item larger than the whole buffer,
// such as a number with a huge width.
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
        // Large strings bypass the buffer, so earlier text must go out first to keep the order.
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
    // The first vsnprintf uses up args; the copy allows a second pass when the text does not fit.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        throw FileError(path_, "formatting failed");
    }
    // n excludes the terminator, so 1023 characters fit in small and 1024 need the larger string.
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

// Makes the text so far visible in the temporary file; the final path is untouched until commit.
void TextWriter::flush() {
    writeOut();
    if (std::fflush(file_) != 0) throw FileError(path_, reason("write failed"));
}

void TextWriter::commit() {
    if (!file_) return;
    writeOut();
    std::FILE* f = file_;
    // Cleared before closing so that the destructor cannot close the stream again. From here on,
    // failures must remove the temporary file themselves, whereas a throw from writeOut above
    // leaves that to the destructor.
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        std::remove(tmpPath_.c_str());
        throw FileError(path_, reason("write failed"));
    }
    if (std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
        // remove may overwrite errno, which the message still needs.
        const int saved = errno;
        std::remove(tmpPath_.c_str());
        errno = saved;
        throw FileError(path_, reason("cannot replace file"));
    }
}

// If writing throws, the local writer's destructor discards the temporary file and any existing
// file at path stays as it was.
void writeTextFile(const std::string& path, std::string_view content) {
    TextWriter w(path);
    w.text(content);
    w.commit();
}

}  // namespace kestrune
