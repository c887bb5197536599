/*
 * Places, checks and fills the manifest of a whole batch. The path is derived from the runs file,
 * and the check uses that same path, so it can be made before any run starts. The manifest itself
 * is built once the runs are over, and its per-run part is a callback that writes JSON when the
 * manifest is written.
 */
#include "batch/batch_manifest.h"

#include <omp.h>

#include <filesystem>

#include "formats/output_stage.h"
#include "driver/run_frame.h"
#include "base/version.h"

namespace kestrune {

namespace fs = std::filesystem;

std::string batchManifestPath(const std::string& runsFile) {
    fs::path p(runsFile);
    // Only a .toml ending is dropped: "a/runs.toml" gives "a/runs.manifest.json", while
    // "a/runs.txt" gives "a/runs.txt.manifest.json".
    const std::string stem = p.extension() == ".toml" ? p.stem().string() : p.filename().string();
    return (p.parent_path() / (stem + ".manifest.json")).string();
}

void checkBatchManifest(const std::string& runsFile) {
    const fs::path p(batchManifestPath(runsFile));
    // Never committed: the stage serves only for the checks addDirectory makes. A bare file name
    // has an empty parent path, which stands for the current directory.
    OutputStage probe;
    probe.addDirectory(p.parent_path().empty() ? "." : p.parent_path().string(), {p.filename().string()});
}

Manifest batchManifest(const BatchRecord& batch, const std::vector<BatchRun>& runs,
                       const std::vector<RunStatus>& rows, int status) {
    Manifest m;
    m.program = "kestrune-batch";
    m.version = version();
    m.options = {{"runs_file", absolutePath(batch.runsFile)},
                 {"status", batch.statusFile.empty() ? std::string() : absolutePath(batch.statusFile)},
                 {"threads", static_cast<long long>(batch.threads)}};
    m.arguments = batch.arguments;
    // The options above keep the 0 that was asked for; this field gives the thread count OpenMP
    // would use in its place.
    m.threads = batch.threads > 0 ? batch.threads : omp_get_max_threads();
    m.ranks = batch.ranks;
    const fs::path runsFile(absolutePath(batch.runsFile));
    m.inputDir = runsFile.parent_path().string();
    m.inputs = digestFiles(m.inputDir, {runsFile.filename().string()});
    m.started = batch.started;
    m.finished = utcTimestamp();
    m.exitStatus = status;
    // Captures copies, because the callback may run after the caller's vectors are gone.
    m.extra = [runs, rows](JsonWriter& w) {
        w.key("runs").beginArray();
        // Pairs rows[i] with runs[i], so both must be in the same order and runs at least as long.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const RunStatus& r = rows[i];
            w.beginObject();
            w.member("run", r.run);
            w.member("program", r.program);
            w.member("solver", r.solver);
            w.member("iofiles", absolutePath(runs[i].iofilesPath));
            w.member("output", absolutePath(runs[i].outputPath));
            w.member("rank", r.rank);
            w.member("exit_status", r.exit);
            w.member("seconds", r.seconds);
            // Both keys are written for every run, with null for the one that does not apply.
            if (r.exit == 0) {
                w.member("manifest", joinPath(absolutePath(runs[i].outputPath), kManifestFile));
                w.key("message").null();
            } else {
                w.key("manifest").null();
                w.member("message", r.message);
            }
            w.endObject();
        }
        w.endArray();
    };
    return m;
}

}  // namespace kestrune
