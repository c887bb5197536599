// What the moments cost beside a run: reading a finished run's sample, the
// moments themselves (best of 20) and the bootstrap of their variances.
//   moments-bench IOFILES [DRAWS] [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "shell/program_registry.h"

namespace {

// The steady clock does not jump when the system time is adjusted, so intervals cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// A missing directory and an exception from loading or computing both end with exit code 2. Draws
// and threads keep the BootstrapSettings defaults unless given.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: moments-bench IOFILES [DRAWS] [THREADS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    kestrune::BootstrapSettings boot;
    if (argc > 2) boot.draws = std::atoi(argv[2]);
    if (argc > 3) boot.threads = std::atoi(argv[3]);
    try {
        // The directory decides which registered program's description and panel files are used to
        // load the sample.
        const kestrune::ProgramEntry& program =
            kestrune::programEntry(kestrune::runOwner(kestrune::knownModels(), dir).program);
        auto start = std::chrono::steady_clock::now();
        const kestrune::MomentSample sample = kestrune::loadMomentSample(dir, program.description, program.momentPanelFiles);
        const double read = secondsSince(start);
        // Starts far above any real timing so that the first pass replaces it.
        double best = 1e300;
        std::size_t count = 0;
        // The minimum of the repeats is the one least disturbed by other work on the machine. The
        // sample is loaded once, outside the loop, so no file reading enters these times.
        for (int k = 0; k < 20; ++k) {
            start = std::chrono::steady_clock::now();
            const kestrune::NamedMoments m = kestrune::namedMoments(kestrune::computeMoments(sample, {}));
            // Read before m goes out of scope, so the time includes naming the moments but not
            // freeing them.
            best = std::min(best, secondsSince(start));
            count = m.names.size();
        }
        start = std::chrono::steady_clock::now();
        // The variances are discarded; only the elapsed time is reported.
        kestrune::momentVariances(sample, {}, boot);
        const double variances = secondsSince(start);
        std::printf("%s: %d people x %d periods; read %.4f s, %zu moments %.5f s (best of 20), bootstrap of %d draws "
                    "%.3f s\n",
                    program.name(), sample.people(), sample.numPeriods, read, count, best,
                    boot.draws, variances);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moments-bench: %s\n", e.what());
        return 2;
    }
    return 0;
}
