/*
 * Gathers the facts of a run and renders them as JSON. startRunManifest records what is known
 * beforehand, including the input digests, which therefore describe the files as they stood at
 * that moment. The end time and exit status follow later, set by the callback of manifestRecord or
 * by a tool that calls writeManifest itself. Both routes render through manifestJson, which fixes
 * the order of the members.
 */
#include "driver/manifest.h"

#include <omp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "formats/output_stage.h"
#include "formats/sha256.h"
#include "formats/text_writer.h"
#include "base/version.h"

namespace kestrune {

namespace {

void optionValue(JsonWriter& w, const OptionValue& v) {
    // The visitor receives the alternative held with its own type, so the writer is given a bool
    // as a bool and a number as a number, not as text.
    std::visit([&](const auto& x) { w.value(x); }, v);
}

}  // namespace

std::string absolutePath(const std::string& p) {
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::absolute(p, ec);
    // The normalising works on the text alone: /a/b/../c becomes /a/c without following symbolic
    // links, and the path need not exist.
    return (ec ? std::filesystem::path(p) : a).lexically_normal().string();
}

std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Seconds and milliseconds are split from one clock reading, so they belong together: 1500 ms
    // gives second 1 and ".500".
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

std::vector<FileDigest> digestFiles(const std::string& dir, const std::vector<std::string>& names) {
    std::vector<FileDigest> out;
    for (const std::string& name : names) {
        const std::string path = joinPath(dir, name);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        out.push_back({name, sha256File(path)});
    }
    return out;
}

std::string manifestJson(const Manifest& m) {
    JsonWriter w;
    w.beginObject();
    w.member("program", m.program);
    w.member("version", m.version);
    // An empty string stands for "none" and is written as null, so the member is still present for
    // a reader to find. The input directory and the message below follow the same rule.
    if (m.solver.empty())
        w.key("solver").null();
    else
        w.member("solver", m.solver);
    w.key("options").beginObject();
    for (const auto& [name, v] : m.options) {
        w.key(name);
        optionValue(w, v);
    }
    w.endObject();
    w.key("arguments").beginArray();
    for (const std::string& a : m.arguments) w.value(a);
    w.endArray();
    w.member("threads", m.threads);
    w.member("ranks", m.ranks);
    if (m.inputDir.empty())
        w.key("input_directory").null();
    else
        w.member("input_directory", m.inputDir);
    w.key("inputs").beginArray();
    for (const FileDigest& d : m.inputs) {
        w.beginObject();
        w.member("file", d.file);
        w.member("sha256", d.sha256);
        w.endObject();
    }
    w.endArray();
    w.member("started", m.started);
    w.member("finished", m.finished);
    w.member("exit_status", m.exitStatus);
    if (m.message.empty())
        w.key("message").null();
    else
        w.member("message", m.message);
    // The callback runs while the outermost object is still open, so it must write whole members
    // and close whatever it opens.
    if (m.extra) m.extra(w);
    w.endObject();
    return w.text();
}

std::vector<std::pair<std::string, OptionValue>> runOptionValues(const RunOptions& o) {
    // The explicit conversions settle which alternative of the variant holds each value: the
    // thread count is stored as a long long and the solver's name as text.
    return {{"iofiles", absolutePath(o.iofilesPath)},
            {"output", absolutePath(o.outputPath)},
            {"threads", static_cast<long long>(o.threads)},
            {"rule_text", o.ruleText},
            {"sync", o.sync},
            {"progress", o.progress},
            {"solver", std::string(solverName(o.solver))},
            {"manifest", o.manifest}};
}

Manifest startRunManifest(const char* program, const RunOptions& options, int argc, char** argv,
                          const std::vector<std::string>& inputFiles, int ranks) {
    Manifest m;
    m.started = utcTimestamp();
    m.program = program;
    m.version = version();
    m.solver = solverName(options.solver);
    m.options = runOptionValues(options);
    for (int i = 1; i < argc; ++i) m.arguments.push_back(argv[i]);
    m.ranks = ranks;
    m.inputDir = absolutePath(options.iofilesPath);
    m.inputs = digestFiles(options.iofilesPath, inputFiles);
    return m;
}

ExtraText manifestRecord(Manifest manifest) {
    // The lambda owns its manifest, so the caller's may be gone by the time it runs, and it is
    // mutable because it fills in the last fields on being called. A thread count already above 0
    // is kept.
    return {kManifestFile, [m = std::move(manifest)]() mutable {
                if (m.threads <= 0) m.threads = omp_get_max_threads();
                m.finished = utcTimestamp();
                m.exitStatus = 0;
                return manifestJson(m);
            }};
}

void writeManifest(const std::string& path, const Manifest& m, bool sync) {
    const std::filesystem::path p(path);
    // A bare file name has an empty parent path, so the current directory stands in:
    // "manifest.json" is staged in ".".
    const std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
    const std::string name = p.filename().string();
    StageOptions options;
    options.sync = sync;
    OutputStage stage(options);
    stage.addDirectory(dir, {name});
    writeTextFile(stage, dir, name, manifestJson(m));
    // The commit stays last: an exception while rendering or writing leaves the function before
    // it, so an incomplete manifest is not put in place.
    stage.commit();
}

}  // namespace kestrune
