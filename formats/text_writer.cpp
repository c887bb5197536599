/*
 * Formats numbers as padded text and collects it in memory, either in a TextBuffer that grows or
 * in a TextWriter that passes blocks on to a file of an OutputStage. Fixed-point numbers go
 * through fastFixed where its range allows and through std::to_chars otherwise. TextWriter's
 * appends add at used_ and write out once a mark is reached; commit must come last, as it writes
 * the rest and finishes the file. A writer made from a path owns its stage and commits it too.
 */
#include "formats/text_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "formats/output_stage.h"

namespace kestrune {

namespace {

// A TextWriter's buffer is at least twice this size, and appends write out once used_ reaches it.
// So an append starts with over 1 MiB free, and reserveRoom seldom has to write first.
constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kDirectBytes = 1 << 16;

std::size_t padLeft(char* out, const char* body, std::size_t len, int width) {
    std::size_t pad = (width > 0 && static_cast<std::size_t>(width) > len) ? width - len : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, body, len);
    return pad + len;
}


// The two digits of n stand at offset 2 * n: 37 is at 74.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly five digits of v < 10^5 at p.
void fiveDigits(char* p, std::uint32_t v) {
    const std::uint32_t top = v / 1000, rest = v % 1000;
    std::memcpy(p, kPairs + 2 * top, 2);
    std::memcpy(p + 2, kPairs + 2 * (rest / 10), 2);
    p[4] = static_cast<char>('0' + rest % 10);
}

// Exactly n digits of v < 10^n, ending at end.
void digitsExactly(char* end, std::uint64_t v, int n) {
    if (n == 10) {
        fiveDigits(end - 10, static_cast<std::uint32_t>(v / 100000));
        fiveDigits(end - 5, static_cast<std::uint32_t>(v % 100000));
        return;
    }
    // Fills from the right, two digits at a time: 12345 with n = 5 stores 45, then 23, then the
    // single 1. Leading zeros come out by themselves: 7 with n = 3 gives 007.
    for (; n >= 2; n -= 2) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (n == 1) end[-1] = static_cast<char>('0' + v);
}

constexpr int kFastWindow = 64;

// "%W.Pf" of a finite v with 1 <= P <= 20, |v| < 2^63 and W <= 64, as printf
// forms it: the exact binary value rounded to P decimals, ties to even. The
// integer part is exact in 64 bits; the fraction f = m 2^-s gives
// f 10^P = m 5^P / 2^(s-P) exactly in 128 bits, whose quotient and remainder
// decide the rounding. Writes kFastWindow chars at out (the text, then
// spaces) and returns the text's length, or 0 when v is outside that range.
std::size_t fastFixed(char* out, double v, int width, int precision) {
    const double a = std::fabs(v);
    // The negated test also refuses NaN, for which a < 2^63 is false. Nothing has been stored in
    // out at either return of 0, so the caller can start over.
    if (!(a < 0x1p63) || precision < 1 || precision > 20 || width > kFastWindow) return 0;
    std::uint64_t whole = static_cast<std::uint64_t>(a);
    const double f = a - static_cast<double>(whole);  // exact
    static constexpr std::uint64_t kPow5[21] = {1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL,
                                                390625ULL, 1953125ULL, 9765625ULL, 48828125ULL, 244140625ULL,
                                                1220703125ULL, 6103515625ULL, 30517578125ULL, 152587890625ULL,
                                                762939453125ULL, 3814697265625ULL, 19073486328125ULL,
                                                95367431640625ULL};
    using U128 = unsigned __int128;
    const U128 scale = static_cast<U128>(kPow5[precision]) << precision;  // 10^P
    U128 frac = 0;
    if (f != 0) {
        std::uint64_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const int exponent = static_cast<int>(bits >> 52);
        if (exponent == 0) return 0;  // subnormal: left to the general path
        const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
        const int shift = 1075 - exponent - precision;  // f = m 2^-(1075 - exponent), so shift >= 33
        if (shift < 128) {
            // 0.125 to 2 decimals: m is 2^52 and shift is 53, so frac is 12 and rest equals half;
            // 12 is even and stays, giving 0.12. 0.375 gives 37 with the same tie, and the odd 37
            // becomes 38.
            const U128 t = static_cast<U128>(m) * kPow5[precision];  // < 2^100
            frac = t >> shift;
            const U128 rest = t - (frac << shift), half = static_cast<U128>(1) << (shift - 1);
            if (rest > half || (rest == half && (frac & 1))) ++frac;
        }  // else f 10^P < 2^-28 rounds to 0
        // Rounding can carry into the integer part: 0.999 to 2 decimals gives frac 100, which
        // equals scale, and the text becomes 1.00.
        if (frac == scale) {
            frac = 0;
            ++whole;
        }
    }
    // Written in place, right-aligned behind spaces, with no read-back of
    // what was just stored.
    int wholeDigits = 1;
    // The limit of 19 digits, enough for values below 2^63, also stops p10 at 10^19, which 64 bits
    // still hold.
    for (std::uint64_t p10 = 10; wholeDigits < 19 && whole >= p10; p10 *= 10) ++wholeDigits;
    // signbit and not v < 0, so that -0.0 keeps its minus sign as in printf.
    const std::size_t len = (std::signbit(v) ? 1 : 0) + wholeDigits + 1 + precision;
    const std::size_t total = std::max(len, static_cast<std::size_t>(width > 0 ? width : 0));
    std::memset(out, ' ', kFastWindow);
    char* end = out + total;
    if (precision > 10) {
        // 10^10 = 2^10 5^10 and frac < 10^20 < 2^67: the quotient in 64 bits.
        constexpr std::uint64_t kTen10 = 10000000000ULL;
        const std::uint64_t high = static_cast<std::uint64_t>(frac >> 10) / 9765625ULL;
        const std::uint64_t low = static_cast<std::uint64_t>(frac - static_cast<U128>(high) * kTen10);
        digitsExactly(end, low, 10);
        digitsExactly(end - 10, high, precision - 10);
    } else {
        digitsExactly(end, static_cast<std::uint64_t>(frac), precision);
    }
    char* point = end - precision - 1;
    *point = '.';
    digitsExactly(point, whole, wholeDigits);
    if (std::signbit(v)) point[-wholeDigits - 1] = '-';
    return total;
}

}  // namespace

std::size_t formatFixed(char* out, double v, int width, int precision) {
    if (const std::size_t n = fastFixed(out, v, width, precision)) return n;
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

// At least doubling keeps the cost of many small appends proportional to the text. Only the first
// size_ bytes hold text, so only they are copied.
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
    // 32 chars are ample for a long long, which has at most 19 digits and a sign.
    room(32 + static_cast<std::size_t>(width > 0 ? width : 0));
    size_ += formatInt(data_.get() + size_, v, width);
}

void TextBuffer::text(std::string_view s) {
    room(s.size());
    std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
}

TextWriter::TextWriter(OutputStage& stage, const std::string& dir, const std::string& name)
    : file_(&stage.create(dir, name)), path_(file_->path()) {
    bufSize_ = 2 * kFlushBytes;
    buf_ = std::make_unique_for_overwrite<char[]>(bufSize_);
}

namespace {

// "out/a.csv" gives "out", "/a.csv" gives "/", and a bare name gives an empty directory.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TextWriter::TextWriter(const std::string& path) : ownStage_(std::make_unique<OutputStage>()) {
    file_ = &ownStage_->create(directoryOf(path), nameOf(path));
    path_ = file_->path();
    bufSize_ = 2 * kFlushBytes;
    buf_ = std::make_unique_for_overwrite<char[]>(bufSize_);
}

// An uncommitted file is removed by its stage (its own, or the run's when the
// run fails).
TextWriter::~TextWriter() = default;

const std::string& TextWriter::path() const { return path_; }

void TextWriter::writeOut() {
    if (used_ == 0) return;
    file_->write(buf_.get(), used_);
    used_ = 0;
}

// The old text must be written out before the buffer is replaced, since nothing is copied across.
// Afterwards n chars are free at used_, which the callers rely on when they format in place.
void TextWriter::reserveRoom(std::size_t n) {
    if (used_ + n > bufSize_) {
        writeOut();
        if (n > bufSize_) {
            bufSize_ = n;
            buf_ = std::make_unique_for_overwrite<char[]>(bufSize_);
        }
    }
}

void TextWriter::fixed(double v, int width, int precision) {
    reserveRoom(kMaxFixedChars + static_cast<std::size_t>(width > 0 ? width : 0));
    used_ += formatFixed(buf_.get() + used_, v, width, precision);
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::integer(long long v, int width) {
    reserveRoom(32 + static_cast<std::size_t>(width > 0 ? width : 0));
    used_ += formatInt(buf_.get() + used_, v, width);
    if (used_ >= kFlushBytes) writeOut();
}

void TextWriter::text(std::string_view s) {
    if (s.size() >= kDirectBytes) {  // large blocks go straight out, uncopied
        // What is already buffered must go first, or the large block would land ahead of earlier
        // text.
        writeOut();
        file_->write(s.data(), s.size());
        return;
    }
    reserveRoom(s.size());
    std::memcpy(buf_.get() + used_, s.data(), s.size());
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
    // The first vsnprintf uses up args, so a second pass needs its own copy, and each way out must
    // end that copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        throw FileError(path_, "formatting failed");
    }
    // n does not count the closing NUL: 1023 chars still fit in small, while 1024 do not and are
    // formatted again into n + 1 bytes.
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

void TextWriter::flush() { writeOut(); }

void TextWriter::commit() {
    // A second call does nothing, because file_ is null after the first. The order below matters:
    // the buffered text has to reach the file before finish, and the file has to be finished
    // before the writer's own stage is committed.
    if (!file_) return;
    writeOut();
    file_->finish();
    file_ = nullptr;
    if (ownStage_) ownStage_->commit();
}

void writeTextFile(const std::string& path, std::string_view content) {
    TextWriter w(path);
    w.text(content);
    w.commit();
}

// The commit here only finishes the file; committing the stage stays with the caller.
void writeTextFile(OutputStage& stage, const std::string& dir, const std::string& name, std::string_view content) {
    TextWriter w(stage, dir, name);
    w.text(content);
    w.commit();
}

}  // namespace kestrune
