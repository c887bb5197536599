#include "batch/run_program.h"

#include <chrono>
#include <filesystem>
#include <new>

#include "shell/model_registry.h"
#include "base/errors.h"
#include "driver/manifest.h"
#include "driver/run_frame.h"
#include "formats/termination.h"
#include "shell/tool_options.h"
#include "shell/kestrune20_command_line.h"
#include "kestrune20/inputs.h"
#include "kestrune20/output_names.h"
#include "shell/kestrune45_command_line.h"
#include "kestrune45/inputs.h"
#include "kestrune45/output_names.h"

namespace kestrune {

namespace {

std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> commandLine(const RunSpec& spec, int threads) {
    std::vector<std::string> args = runArguments(spec, threads);
    args.insert(args.begin(), spec.program);
    return args;
}

// The program's command line, settings and run (traits P as in
// shell/program_shell.h), with its messages and progress dropped: the batch
// reports each run in its own table.
template <class P>
int runAs(const std::vector<std::string>& args, const typename P::Kernels& kernels,
          const std::function<void(JsonWriter&)>& recordExtra) {
    std::vector<char*> argv = argvOf(args);
    const int argc = static_cast<int>(args.size());
    RunOptions options;
    if (!parseCommandLine<P>(argc, argv.data(), options)) return 0;
    options.manifest = true;  // the batch records every run
    const auto chosen = kernelsFor<P>(options, kernels);
    const long long startMs = processMilliseconds();
    ProgressDisplay display(P::name, false, false);
    Manifest manifest = startRunManifest(P::name, options, argc, argv.data(), P::inputFileNames(), 1);
    manifest.extra = recordExtra;
    const auto inputs = P::loadInputs(options.iofilesPath);
    auto settings = settingsFor<P>(options, display, startMs);
    settings.messages = [](std::string_view) {};
    settings.progress = nullptr;
    settings.record = manifestRecord(std::move(manifest));
    P::run(inputs, settings, chosen);
    return 0;
}

int runInProcess(const RunSpec& spec, const std::vector<std::string>& args,
                 const std::function<void(JsonWriter&)>& recordExtra) {
    if (spec.program == "kestrune45") return runAs<kestrune45::Program>(args, kestrune45::fastKernels(), recordExtra);
    return runAs<kestrune20::Program>(args, kestrune20::fastKernels(), recordExtra);
}

template <class P>
void checkAs(const std::vector<std::string>& args) {
    std::vector<char*> argv = argvOf(args);
    RunOptions options;
    readRunArguments(static_cast<int>(args.size()), argv.data(), P::name, P::summary, options, false);
}

}  // namespace

std::vector<std::string> runArguments(const RunSpec& spec, int threads) {
    std::vector<std::string> args{"--iofiles", spec.iofilesPath, "--output", spec.outputPath};
    bool ownThreads = false;
    for (const std::string& o : spec.options) ownThreads = ownThreads || o == "--threads" || o.rfind("--threads=", 0) == 0;
    if (threads > 0 && !ownThreads) {
        args.push_back("--threads");
        args.push_back(std::to_string(threads));
    }
    args.insert(args.end(), spec.options.begin(), spec.options.end());
    return args;
}

void checkRunOptions(const RunSpec& spec, int run) {
    std::vector<std::string> args = runArguments(spec, 0);
    args.insert(args.begin(), spec.program);
    try {
        if (spec.program == "kestrune45")
            checkAs<kestrune45::Program>(args);
        else
            checkAs<kestrune20::Program>(args);
    } catch (const InputError& e) {
        std::string why = e.what();
        const std::string seeHelp = " (see --help)";
        if (why.ends_with(seeHelp)) why.erase(why.size() - seeHelp.size());
        throw InputError("run " + std::to_string(run) + ": " + why + " (see " + spec.program + " --help)");
    }
}

RunOutcome runProgram(const RunSpec& spec, int threads, const std::function<void(JsonWriter&)>& recordExtra) {
    const auto start = std::chrono::steady_clock::now();
    RunOutcome out;
    try {
        createDirectories(spec.outputPath);
        out.exit = runInProcess(spec, commandLine(spec, threads), recordExtra);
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

std::vector<std::string> filesOfRun(const RunSpec& spec) {
    const ModelDescription& model = modelDescription(spec.program);
    std::vector<std::string> files;
    for (const InputFileDescription& f : model.inputs) files.push_back(joinPath(spec.iofilesPath, f.file));
    for (const PanelDescription& p : model.panels) files.push_back(joinPath(spec.iofilesPath, p.file));
    for (const TextOutputDescription& t : model.textOutputs)
        if (t.when != TextWhen::continuous) files.push_back(joinPath(spec.outputPath, t.file));
    return files;
}

}  // namespace kestrune
