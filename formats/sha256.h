// SHA-256 (FIPS 180-4) of bytes and of files, as lowercase hexadecimal: the
// digests a run's manifest records for its input files (`sha256sum` gives
// the same text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune {

class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t n);
    void update(std::string_view s) { update(s.data(), s.size()); }
    // The digest of everything given; the object is spent afterwards.
    std::string hexDigest();

private:
    void block(const unsigned char* p);

    std::array<std::uint32_t, 8> h_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes given
};

std::string sha256Hex(std::string_view bytes);

// The digest of a file's contents; FileError naming it when it cannot be read.
std::string sha256File(const std::string& path);

}  // namespace kestrune
