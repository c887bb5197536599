#include "batch/run_program.h"

#include <chrono>
#include <filesystem>
#include <new>

#include "common/errors.h"

namespace kestrune {

namespace {

std::vector<std::string> commandLine(const RunSpec& spec, int threads) {
    std::vector<std::string> args{spec.program, "--iofiles", spec.iofilesPath, "--output", spec.outputPath};
    bool ownThreads = false;
    for (const std::string& o : spec.options) ownThreads = ownThreads || o == "--threads" || o.rfind("--threads=", 0) == 0;
    if (threads > 0 && !ownThreads) {
        args.push_back("--threads");
        args.push_back(std::to_string(threads));
    }
    args.insert(args.end(), spec.options.begin(), spec.options.end());
    return args;
}

// Placeholder until the programs' runs are library functions.
int runInProcess(const RunSpec&, const std::vector<std::string>&) {
    throw InputError("running a program in process is not available in this build");
}

}  // namespace

RunOutcome runProgram(const RunSpec& spec, int threads) {
    const auto start = std::chrono::steady_clock::now();
    RunOutcome out;
    try {
        std::error_code ec;
        std::filesystem::create_directories(spec.outputPath, ec);
        if (ec) throw FileError(spec.outputPath, "cannot create directory (" + ec.message() + ")");
        out.exit = runInProcess(spec, commandLine(spec, threads));
    } catch (const RunExit& e) {
        out.exit = e.status;
    } catch (const std::bad_alloc&) {
        out.exit = 2;
        out.message = "out of memory";
    } catch (const std::exception& e) {
        out.exit = 2;
        out.message = e.what();
    } catch (...) {
        out.exit = 2;
        out.message = "unknown error";
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

}  // namespace kestrune
