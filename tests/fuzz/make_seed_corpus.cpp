// Writes a seed corpus of valid matrix files in every layout and order.
#include <fstream>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "tests/common/foreign_order.h"

namespace {

// Saves five small matrices cut from one shared value array, reads each file back as raw bytes,
// and writes those bytes again in three reordered variants, so each shape gives four seeds.
std::vector<unsigned char> readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    const double v[] = {1, -2.5, 3e10, 0.125, -0.0, 6, 7, 8, 9, 10, 11, 12};
    // The 3 by 4 shape uses all 12 values of v, so a larger shape needs a longer array.
    const int shapes[][2] = {{1, 1}, {5, 1}, {1, 5}, {3, 4}, {0, 1}};
    int k = 0;
    for (auto& s : shapes) {
        const std::string base = dir + "/seed" + std::to_string(k++);
        kestrune::saveMatrix(base + ".fmt", s[0], s[1], v);
        const auto le = readAll(base + ".fmt");
        // The two low bits of mode are separate flags.
        for (int mode = 1; mode <= 3; ++mode) {
            const auto b = kestrune::testing::reorderFile(le, mode & 1, mode & 2);
            std::ofstream out(base + "_order" + std::to_string(mode) + ".fmt", std::ios::binary);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    }
    return 0;
}
