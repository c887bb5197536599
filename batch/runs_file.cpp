/*
 * Turns a batch's TOML file into checked runs and an optional sweep, refusing the whole file at
 * the first mistake found. readBatchFile parses the text, then hands the run array to readRuns and
 * the sweep table to readSweep, both with the file's own directory as the base for relative paths.
 * Clashes between directories are looked for once the paths are resolved: runs against each other
 * by DirectoryKey, then runs against the sweep's output by containment. No directory is created
 * here, so a refused file leaves the disk as it was.
 */
#include "batch/runs_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>
#include <toml++/toml.h>

#include "batch/sweep_file.h"
#include "batch/toml_fields.h"
#include "base/errors.h"
#include "formats/named_inputs.h"
#include "formats/toml_keys.h"
#include "formats/regular_file.h"
#include "shell/program_registry.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;
using batchfile::fail;
using batchfile::lineOf;
using batchfile::reservedOption;
using batchfile::resolve;

std::string runName(std::size_t i) { return "run " + std::to_string(i + 1); }

// Refuses a missing key, then a value of another type, then an empty string. Each step relies on
// fail throwing, because n and s are dereferenced right after their checks. The line quoted is the
// table's for a missing key and the value's own otherwise.
std::string requiredString(const std::string& file, std::size_t i, const toml::table& run, const char* key) {
    const toml::node* n = run.get(key);
    if (!n) fail(file, runName(i) + lineOf(run) + " has no '" + key + "'");
    const auto* s = n->as_string();
    if (!s) fail(file, runName(i) + ": '" + key + "'" + lineOf(*n) + " must be a string");
    if (s->get().empty()) fail(file, runName(i) + ": '" + key + "'" + lineOf(*n) + " is empty");
    return s->get();
}

// The path a directory will have: absolute, "." and ".." and trailing
// slashes gone, and every symbolic link on the way followed as far as the
// links exist (a link to a directory not made yet included).
fs::path resolvedPath(const std::string& p) {
    // A stack of components still to walk, reversed so that the next one is at the back. A link's
    // target can then be pushed on top and walked before what followed the link: for /a/l/x with l
    // pointing to b/c, the stack becomes x, c, b and the result /a/b/c/x.
    std::vector<fs::path> pending;
    for (const fs::path& c : fs::absolute(p)) pending.push_back(c);
    std::reverse(pending.begin(), pending.end());
    fs::path result = "/";
    int links = 0;
    while (!pending.empty()) {
        const fs::path c = pending.back();
        pending.pop_back();
        if (c.empty() || c == "." || c == "/") continue;
        // Applied to the path resolved so far, so ".." after a link leads to the parent of the
        // link's target, as in the file system, and not to the directory holding the link. At "/"
        // it stays at "/".
        if (c == "..") {
            result = result.parent_path();
            continue;
        }
        const fs::path next = result / c;
        std::error_code ec;
        // The limit of 40 followed links ends the walk when links point at each other; beyond it a
        // link is kept as a plain name. A component that does not exist is no link either and is
        // appended as written.
        if (links < 40 && fs::is_symlink(fs::symlink_status(next, ec))) {
            const fs::path target = fs::read_symlink(next, ec);
            if (!ec) {
                ++links;
                // A relative target goes on from the directory holding the link, which result
                // still names because next has not been taken over yet.
                if (target.is_absolute()) result = "/";
                std::vector<fs::path> parts(target.begin(), target.end());
                for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
                continue;
            }
        }
        result = next;
    }
    return result;
}

// A directory as the file system knows it: its device and inode once it
// exists (hard to spell twice), else its resolved path.
struct DirectoryKey {
    std::string key, shown;
};

DirectoryKey directoryKey(const std::string& p) {
    const fs::path resolved = resolvedPath(p);
    // stat follows links and fails for a directory not made yet, which leaves the path as the key.
    // The words "inode" and "path" in front keep the two kinds of key from ever being equal.
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0)
        return {"inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino), resolved.string()};
    return {"path " + resolved.string(), resolved.string()};
}

// True when `inner` is `outer` or lies inside it.
bool within(const std::string& inner, const std::string& outer) {
    // Compares whole components, not characters: /w/out2 is not inside /w/out, while /w/out/a is.
    // Both paths should come from resolvedPath, since "..", "." and links are not interpreted
    // here.
    const fs::path i(inner), o(outer);
    auto a = i.begin();
    for (auto b = o.begin(); b != o.end(); ++b, ++a) {
        if (b->empty()) continue;  // a trailing slash
        if (a == i.end() || *a != *b) return false;
    }
    return true;
}

std::vector<BatchRun> readRuns(const std::string& file, const toml::array& runs, const fs::path& base) {
    std::vector<BatchRun> specs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const toml::table* run = runs[i].as_table();
        if (!run) fail(file, runName(i) + lineOf(runs[i]) + " is not a table");
        // Checked before the required keys, so that a misspelt key is reported as unknown and not
        // as a missing entry.
        if (const auto refusal = unknownKey(*run, "", runName(i), {"program", "iofiles", "output", "options"}))
            fail(file, *refusal);
        BatchRun s;
        s.program = requiredString(file, i, *run, "program");
        if (!findProgram(s.program))
            fail(file, runName(i) + ": program '" + s.program + "'" + lineOf(*run->get("program")) + " is " +
                           neitherProgram(knownModels()));
        s.iofiles = requiredString(file, i, *run, "iofiles");
        s.output = requiredString(file, i, *run, "output");
        s.iofilesPath = resolve(base, s.iofiles);
        s.outputPath = resolve(base, s.output);
        if (const toml::node* opts = run->get("options")) {
            const toml::array* list = opts->as_array();
            if (!list) fail(file, runName(i) + ": 'options'" + lineOf(*opts) + " must be a list of strings");
            for (const toml::node& o : *list) {
                const auto* str = o.as_string();
                if (!str) fail(file, runName(i) + ": 'options'" + lineOf(o) + " must hold strings only");
                if (reservedOption(str->get()))
                    fail(file, runName(i) + ": option '" + str->get() + "'" + lineOf(o) +
                                   " is not allowed (iofiles and output are keys of the run; --help and --version "
                                   "end the program)");
                s.options.push_back(str->get());
            }
        }
        specs.push_back(std::move(s));
    }

    // Each run writes into its iofiles directory (the panels) and its output
    // directory; runs on different ranks at once must not share either.
    std::map<std::string, std::size_t> writer;
    // The map holds, for each directory, the first run that named it. A run may use one directory
    // for both iofiles and output, as the entry found is then its own; the same directory in runs
    // 1 and 3 is refused with both numbers.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        for (const std::string* dir : {&specs[i].iofilesPath, &specs[i].outputPath}) {
            const DirectoryKey d = directoryKey(*dir);
            const auto [it, fresh] = writer.emplace(d.key, i);
            if (!fresh && it->second != i)
                fail(file, "runs " + std::to_string(it->second + 1) + " and " + std::to_string(i + 1) +
                               " both write into " + d.shown +
                               "; each run needs its own iofiles and output directories");
        }
    }
    return specs;
}

}  // namespace

BatchFile readBatchFile(const std::string& file) {
    toml::table doc;
    std::error_code ec;
    if (!fs::exists(file, ec)) fail(file, "cannot open file");
    const std::string text = readRegularFile(file, "TOML file", inputs::kMaxTomlBytes);
    try {
        doc = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        const auto line = e.source().begin.line;
        std::string where = line > 0 ? "line " + std::to_string(line) + ": " : "";
        fail(file, where + std::string(e.description()));
    }
    // A batch holds [[run]] tables and a [sweep] table.
    if (const auto refusal = unknownKey(doc, "", "a batch file", {"run", "sweep"})) fail(file, *refusal);
    const fs::path base = fs::path(file).parent_path();
    BatchFile batch;
    if (const toml::node* runsNode = doc.get("run")) {
        // A [run] in single brackets parses as a table, not as an array, and is refused here.
        const toml::array* runs = runsNode->as_array();
        if (!runs) fail(file, "'run'" + lineOf(*runsNode) + " must be a list of [[run]] tables");
        batch.runs = readRuns(file, *runs, base);
    }
    if (const toml::node* sweepNode = doc.get("sweep")) batch.sweep = readSweep(file, *sweepNode, base);
    // An empty list, run = [], gets through readRuns and is caught here unless the file has a
    // sweep.
    if (batch.runs.empty() && !batch.sweep) fail(file, "holds no [[run]] table and no [sweep] table");

    // A sweep writes everything under its output directory; no run may write there.
    if (batch.sweep) {
        // Only a run's directory at or below the sweep's output is refused. With the output at
        // /b/s, a run writing into /b/s/run001/output is refused and one writing into /b/s2
        // passes.
        const std::string out = resolvedPath(batch.sweep->outputPath).string();
        for (std::size_t i = 0; i < batch.runs.size(); ++i)
            for (const std::string& dir : {batch.runs[i].iofilesPath, batch.runs[i].outputPath}) {
                const std::string d = resolvedPath(dir).string();
                if (within(d, out))
                    fail(file, runName(i) + " writes into " + d + ", which is the sweep's output " + out +
                                   " or lies in it; the sweep needs an output directory of its own");
            }
    }
    return batch;
}

// The sweep is read and checked here too, then dropped, so a file holding only a sweep gives an
// empty list.
std::vector<BatchRun> readRunsFile(const std::string& file) { return readBatchFile(file).runs; }

// The value after "--solver" is skipped once taken, so it is never read as an option itself. A
// "--solver" at the very end has no value and leaves the choice unchanged. For --solver a
// --solver=b the result is "b"; 9 is the length of "--solver=".
std::string solverOfOptions(const std::vector<std::string>& options) {
    std::string solver = "exact";
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--solver" && i + 1 < options.size()) solver = options[++i];
        else if (options[i].rfind("--solver=", 0) == 0) solver = options[i].substr(9);
    }
    return solver;
}

}  // namespace kestrune
