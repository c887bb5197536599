/*
 * Runs one batch entry inside this process as if its program had been started from a command line.
 * An entry is turned into an argument list, which goes through the program's own parser, either
 * just to check it or to run it. A run then reads its inputs, starts its manifest and computes
 * with messages and progress silenced. Exceptions end in runProgram, which turns them into an exit
 * status and a message, so one failed run does not stop the caller.
 */
#include "batch/run_program.h"

#include <chrono>
#include <filesystem>

#include "base/errors.h"
#include "driver/manifest.h"
#include "driver/run_frame.h"
#include "formats/termination.h"
#include "shell/program_registry.h"
#include "shell/program_shell.h"
#include "shell/tool_options.h"

namespace kestrune {

namespace {

// The pointers borrow the strings' own storage, so args must outlive the result and stay
// unchanged. The closing null follows the argv convention and is not counted in argc.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> commandLine(const BatchRun& batchRun, int threads) {
    std::vector<std::string> args = runArguments(batchRun, threads);
    // The program name takes the place of argv[0], ahead of the real arguments.
    args.insert(args.begin(), batchRun.program);
    return args;
}

// The program's command line, settings and run, with its messages and
// progress dropped: the batch reports each run in its own table.
void runInProcess(const ProgramEntry& program, const std::vector<std::string>& args,
                  const std::function<void(JsonWriter&)>& recordExtra) {
    std::vector<char*> argv = argvOf(args);
    const int argc = static_cast<int>(args.size());
    RunOptions options;
    if (!parseCommandLine(program.info, argc, argv.data(), options)) return;
    options.manifest = true;  // the batch records every run
    const long long startMs = processMilliseconds();
    ProgressDisplay display(program.name(), false, false);
    // Started before the inputs are read. The extra callback has to be set before the manifest is
    // moved into the record setting below.
    Manifest manifest = startRunManifest(program.name(), options, argc, argv.data(), program.info.inputFiles, 1);
    manifest.extra = recordExtra;
    const ProgramInputs inputs = program.readInputSet(options.iofilesPath);
    RunSettings settings = settingsFor(options, display, startMs);
    settings.messages = [](std::string_view) {};
    settings.progress = nullptr;
    settings.record = manifestRecord(std::move(manifest));
    program.run(inputs, settings);
}

// Parses into options that are then dropped; only an exception matters to the caller.
void checkAs(const ProgramInfo& program, const std::vector<std::string>& args) {
    std::vector<char*> argv = argvOf(args);
    RunOptions options;
    readRunArguments(static_cast<int>(args.size()), argv.data(), program.name, program.summary, options, false);
}

}  // namespace

std::vector<std::string> runArguments(const BatchRun& batchRun, int threads) {
    std::vector<std::string> args{"--iofiles", batchRun.iofilesPath, "--output", batchRun.outputPath};
    bool ownThreads = false;
    // Recognises both "--threads 8" and "--threads=8". With a batch value of 4 and either of these
    // in the run's options, the 4 is not added and the run's own 8 stands alone.
    for (const std::string& o : batchRun.options) ownThreads = ownThreads || o == "--threads" || o.rfind("--threads=", 0) == 0;
    if (threads > 0 && !ownThreads) {
        args.push_back("--threads");
        args.push_back(std::to_string(threads));
    }
    args.insert(args.end(), batchRun.options.begin(), batchRun.options.end());
    return args;
}

void checkRunOptions(const BatchRun& batchRun, int run) {
    // Zero keeps the batch's thread count out, so only what the run itself states is checked.
    std::vector<std::string> args = runArguments(batchRun, 0);
    args.insert(args.begin(), batchRun.program);
    try {
        checkAs(programEntry(batchRun.program).info, args);
    } catch (const InputError& e) {
        std::string why = e.what();
        // The parser's hint would point to the wrong program's help, so it is replaced: "bad value
        // (see --help)" in run 3 becomes "run 3: bad value (see kestrune45 --help)".
        const std::string seeHelp = " (see --help)";
        if (why.ends_with(seeHelp)) why.erase(why.size() - seeHelp.size());
        throw InputError("run " + std::to_string(run) + ": " + why + " (see " + batchRun.program + " --help)");
    }
}

RunOutcome runProgram(const BatchRun& batchRun, int threads, const std::function<void(JsonWriter&)>& recordExtra) {
    // A steady clock keeps the duration right when the system time is changed during a run; failed
    // runs are timed too.
    const auto start = std::chrono::steady_clock::now();
    RunOutcome out;
    try {
        // Inside the try, so that an output directory that cannot be created fails this run alone.
        createDirectories(batchRun.outputPath);
        runInProcess(programEntry(batchRun.program), commandLine(batchRun, threads), recordExtra);
    } catch (...) {
        // The status and message the program alone would give; a RunExit's
        // text ("getUtility(): passed nu==0, exiting.\n") without its line end.
        const Failure failure = failureOf(std::current_exception());
        out.exit = failure.status;
        out.message = failureLine(failure);
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

// Lists paths by name without looking whether they exist. Inputs and panels both lie in the input
// directory; only the text outputs lie in the output directory.
std::vector<std::string> filesOfRun(const BatchRun& batchRun) {
    const ModelDescription& model = programEntry(batchRun.program).description;
    std::vector<std::string> files;
    for (const InputFileDescription& f : model.inputs) files.push_back(joinPath(batchRun.iofilesPath, f.file));
    for (const PanelDescription& p : model.panels) files.push_back(joinPath(batchRun.iofilesPath, p.file));
    for (const std::string& t : textOutputNames(model, true, false)) files.push_back(joinPath(batchRun.outputPath, t));
    return files;
}

}  // namespace kestrune
