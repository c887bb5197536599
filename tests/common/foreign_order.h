// Matrix files as a machine of another byte or bit order writes them, made
// from the bytes of a little-endian file: for the reader's tests and the
// fuzzer's seed corpus.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrune::testing {

// The byte with its bits in the other order.
inline unsigned char mirrorBits(unsigned char b) {
    unsigned char m = 0;
    for (int k = 0; k < 8; ++k)
        if (b & (1u << k)) m |= static_cast<unsigned char>(1u << (7 - k));
    return m;
}

// Rewrites a little-endian file written by saveMatrix with each number's bytes
// reversed (`bytes`) and/or each byte's bits mirrored (`bits`), header flags
// (bytes 20 and 24) set to match.
inline std::vector<unsigned char> reorderFile(std::vector<unsigned char> b, bool bytes, bool bits) {
    auto fix = [&](std::size_t off, int len) {
        if (bytes) std::reverse(b.begin() + off, b.begin() + off + len);
        if (bits)
            for (int i = 0; i < len; ++i) b[off + i] = mirrorBits(b[off + i]);
    };
    int32_t dims;
    std::memcpy(&dims, &b[60], 4);
    fix(60, 4);
    std::size_t data = 128;
    if (dims > 0) {
        fix(128, 4);
        fix(132, 4);
        data = 136;
    }
    for (std::size_t off = data; off + 8 <= b.size(); off += 8) fix(off, 8);
    b[20] = bytes ? 0xFF : 0;
    b[24] = bits ? 0x01 : 0;
    return b;
}

}  // namespace kestrune::testing
