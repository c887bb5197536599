#include "batch/run_program.h"

#include <chrono>
#include <filesystem>
#include <new>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/termination.h"
#include "common/tool_options.h"
#include "kestrune20/command_line.h"
#include "kestrune20/inputs.h"
#include "kestrune20/output_names.h"
#include "kestrune45/command_line.h"
#include "kestrune45/inputs.h"
#include "kestrune45/output_names.h"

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

// The program's command line, settings and run (traits P as in
// common/program_shell.h), with its messages and progress dropped: the batch
// reports each run in its own table.
template <class P>
int runAs(const std::vector<std::string>& args, const typename P::Kernels& kernels) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    RunOptions options;
    if (!parseCommandLine<P>(static_cast<int>(args.size()), argv.data(), options)) return 0;
    const auto chosen = kernelsFor<P>(options, kernels);
    const long long startMs = processMilliseconds();
    ProgressDisplay display(P::name, false, false);
    const auto inputs = P::loadInputs(options.iofilesPath);
    auto settings = settingsFor<P>(options, display, startMs);
    settings.messages = [](std::string_view) {};
    settings.progress = nullptr;
    P::run(inputs, settings, chosen);
    return 0;
}

int runInProcess(const RunSpec& spec, const std::vector<std::string>& args) {
    if (spec.program == "kestrune45") return runAs<kestrune45::Program>(args, kestrune45::fastKernels());
    return runAs<kestrune20::Program>(args, kestrune20::fastKernels());
}

}  // namespace

RunOutcome runProgram(const RunSpec& spec, int threads) {
    const auto start = std::chrono::steady_clock::now();
    RunOutcome out;
    try {
        createDirectories(spec.outputPath);
        out.exit = runInProcess(spec, commandLine(spec, threads));
    } catch (const RunExit& e) {
        // The text the program prints before it exits ("getUtility(): passed nu==0, exiting.\n").
        out.exit = e.status;
        out.message = e.what();
        while (!out.message.empty() && (out.message.back() == '\n' || out.message.back() == ' '))
            out.message.pop_back();
    } catch (const ResourceError& e) {
        out.exit = kResourceStatus;
        out.message = e.what();
    } catch (const std::bad_alloc&) {
        out.exit = kResourceStatus;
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

namespace {

template <class Files>
std::vector<std::string> filesOf(const RunSpec& spec, const Files& inputFiles, const std::vector<std::string>& panels,
                                 const std::vector<std::string>& texts) {
    std::vector<std::string> files;
    for (const auto& f : inputFiles) files.push_back(joinPath(spec.iofilesPath, f.file));
    for (const std::string& n : panels) files.push_back(joinPath(spec.iofilesPath, n));
    for (const std::string& n : texts) files.push_back(joinPath(spec.outputPath, n));
    return files;
}

}  // namespace

std::vector<std::string> filesOfRun(const RunSpec& spec) {
    if (spec.program == "kestrune45")
        return filesOf(spec, kestrune45::kInputFiles, kestrune45::panelFileNames(), kestrune45::textFileNames(true));
    return filesOf(spec, kestrune20::kInputFiles, kestrune20::panelFileNames(), kestrune20::textFileNames(true));
}

}  // namespace kestrune
