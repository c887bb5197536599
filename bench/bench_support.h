// What the two benchmark drivers share: the clock, bitwise comparison and
// their command line, "DRIVER IOFILES WORKDIR THREADS [g:t ...]".
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrune_bench {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct BenchArgs {
    std::string io, work, out, plainOut;  // out and plainOut: WORKDIR/out and WORKDIR/plain, created
    int threads = 0;
    std::vector<std::pair<int, int>> sample;  // (sex, period) pairs
};

// Parses the command line; false (after a message on stderr) when it is
// wrong. `unit` names a period in messages ("age", "period").
inline bool parseBenchArgs(int argc, char** argv, const char* driver, const char* unit, int sexes, int periods,
                           BenchArgs& args) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s IOFILES WORKDIR THREADS [g:t ...]\n", driver);
        return false;
    }
    args.io = argv[1];
    args.work = argv[2];
    args.threads = std::atoi(argv[3]);
    for (int a = 4; a < argc; ++a) {
        int g = 0, t = 0;
        if (std::sscanf(argv[a], "%d:%d", &g, &t) != 2 || g < 0 || g >= sexes || t < 0 || t >= periods) {
            std::fprintf(stderr, "%s: bad %s %s\n", driver, unit, argv[a]);
            return false;
        }
        args.sample.push_back({g, t});
    }
    args.out = args.work + "/out";
    args.plainOut = args.work + "/plain";
    std::filesystem::create_directories(args.out);
    std::filesystem::create_directories(args.plainOut);
    return true;
}

}  // namespace kestrune_bench
