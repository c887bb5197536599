// Writes a seed corpus of valid matrix files in every layout and order.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/matrix_file.h"

namespace {

unsigned char mirror(unsigned char b) {
    unsigned char m = 0;
    for (int k = 0; k < 8; ++k)
        if (b & (1u << k)) m |= static_cast<unsigned char>(1u << (7 - k));
    return m;
}

std::vector<unsigned char> readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    const double v[] = {1, -2.5, 3e10, 0.125, -0.0, 6, 7, 8, 9, 10, 11, 12};
    const int shapes[][2] = {{1, 1}, {5, 1}, {1, 5}, {3, 4}, {0, 1}};
    int k = 0;
    for (auto& s : shapes) {
        const std::string base = dir + "/seed" + std::to_string(k++);
        kestrune::saveMatrix(base + ".fmt", s[0], s[1], v);
        const auto le = readAll(base + ".fmt");
        int32_t dims;
        std::memcpy(&dims, &le[60], 4);
        for (int mode = 1; mode <= 3; ++mode) {
            auto b = le;
            auto fix = [&](std::size_t off, int len) {
                if (mode & 1) std::reverse(b.begin() + off, b.begin() + off + len);
                if (mode & 2)
                    for (int i = 0; i < len; ++i) b[off + i] = mirror(b[off + i]);
            };
            fix(60, 4);
            std::size_t data = 128;
            if (dims > 0) {
                fix(128, 4);
                fix(132, 4);
                data = 136;
            }
            for (std::size_t off = data; off + 8 <= b.size(); off += 8) fix(off, 8);
            b[20] = (mode & 1) ? 0xFF : 0;
            b[24] = (mode & 2) ? 1 : 0;
            std::ofstream out(base + "_order" + std::to_string(mode) + ".fmt", std::ios::binary);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    }
    return 0;
}
