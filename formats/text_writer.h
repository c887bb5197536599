// Exact, buffered text output. Every number is formatted to exactly the bytes
// that printf would give for the same conversion ("%W.Pf", "%Wd"), including
// "-0.0000", "nan", "-nan", "inf" as glibc prints them, but much faster.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// Longest result of formatFixed for any double with precision <= 40 and
// width <= 64.
constexpr std::size_t kMaxFixedChars = 400;

// Writes printf("%*.*f", width, precision, v) into out (no terminator) and
// returns the number of characters. out must hold kMaxFixedChars chars.
std::size_t formatFixed(char* out, double v, int width, int precision);

// Writes printf("%*d", width, v) into out; out must hold 32 chars.
std::size_t formatInt(char* out, long long v, int width);

// A growable text block; large files are formatted into blocks in parallel
// and written in order. Each block has a cache line of its own, so threads
// filling neighbouring blocks of an array do not contend for it.
class alignas(64) TextBuffer {
public:
    void fixed(double v, int width, int precision);
    void integer(long long v, int width);
    void text(std::string_view s);
    void put(char c) {
        room(1);
        data_[size_++] = c;
    }
    void clear() { size_ = 0; }
    void reserve(std::size_t n) { room(n); }
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    // Grows the storage (never shrinks it) so that n more chars fit. New
    // storage is left uninitialised: only what is written is ever touched.
    void room(std::size_t n) {
        if (size_ + n > capacity_) grow(size_ + n);
    }
    void grow(std::size_t needed);
    std::unique_ptr<char[]> data_;  // only the first size_ chars are text
    std::size_t size_ = 0, capacity_ = 0;
};

class OutputStage;
class StagedFile;

// A text file written under a temporary name. Inside a run's stage, commit()
// marks the file complete and the stage puts it in place with the run's other
// results. On its own (constructed from a path), commit() puts the file in
// place at once. A file that is never committed never replaces anything and
// its temporary file is removed. Every failed create or write throws FileError.
class TextWriter {
public:
    TextWriter(OutputStage& stage, const std::string& dir, const std::string& name);
    explicit TextWriter(const std::string& path);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void fixed(double v, int width, int precision);
    void integer(long long v, int width);
    void text(std::string_view s);
    void put(char c);
    void append(const TextBuffer& b) { text(b.view()); }
    // printf-style output for small, irregular records (logs, headers).
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes out everything buffered so far (the file keeps its temporary name).
    void flush();
    // Writes out the rest; the file is complete (see above).
    void commit();

    const std::string& path() const;

private:
    void reserveRoom(std::size_t n);
    void writeOut();

    std::unique_ptr<OutputStage> ownStage_;  // for a file on its own
    StagedFile* file_ = nullptr;             // null once committed
    std::string path_;
    std::unique_ptr<char[]> buf_;  // uninitialised: only what is written is touched
    std::size_t bufSize_ = 0;
    std::size_t used_ = 0;
};

// Writes a whole file from one string, atomically as TextWriter does.
void writeTextFile(const std::string& path, std::string_view content);
void writeTextFile(OutputStage& stage, const std::string& dir, const std::string& name, std::string_view content);

}  // namespace kestrune
