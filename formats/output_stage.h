// The files a run writes, kept under temporary names until all are complete
// and then put in place together.
//
// A temporary file is created exclusively (O_EXCL | O_NOFOLLOW) under a random
// name in the directory of its real name, ".<name>.kestrune-<16 hex digits>",
// and holds an exclusive flock for as long as its run lives. Nothing is ever
// written through a symbolic link: a link planted at a temporary name makes
// the exclusive create fail, a link at a real name is replaced by the commit,
// never followed. A run sweeps the temporary files of this pattern that no
// live process locks (those of earlier killed runs) from every directory it
// writes to.
//
// A commit holds an exclusive flock on each of its directories (the
// directory itself, so no lock file is left and none can be planted; taken in
// a fixed order, so two commits never deadlock): two commits into one
// directory never interleave, the later one waits for the earlier to end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {

class OutputStage;

// Names that start with `prefix` and end with `suffix`, but for those that
// start with `notPrefix` (when given): another tool's family.
struct NameFamily {
    std::string prefix, suffix;
    std::string notPrefix = {};
    bool holds(const std::string& name) const;
};

// One file of a stage, written through its descriptor under its temporary name.
class StagedFile {
public:
    // The real name as joinPath gives it (the name every error carries).
    const std::string& path() const { return path_; }
    // Writes all n bytes; throws FileError "write failed (...)".
    void write(const void* data, std::size_t n);
    // The file is complete: nothing more is written to it. With sync on, its
    // write-back to disk starts now, so that the commit's fsync waits less.
    void finish();
    bool finished() const { return finished_; }

private:
    friend class OutputStage;
    std::string path_, name_, tmpName_;
    std::size_t dir_ = 0;  // index of its directory in the stage
    int fd_ = -1;
    int slot_ = -1;  // its entry in the process's list of temporary files
    bool sync_ = true;
    bool finished_ = false;
};

struct StageOptions {
    bool sync = true;  // fsync every file before the renames and every directory after them
    // Test hook: called inside the commit, under the directories' locks,
    // right after the first rename.
    std::function<void()> afterFirstRename;
};


// What the last commit cost, in seconds.
struct CommitTimes {
    double sync = 0;     // fsync of the files
    double rename = 0;   // the renames: the step in which the results change
    double cleanup = 0;  // removing the replaced files, fsync of the directories
};

class OutputStage {
public:
    explicit OutputStage(StageOptions options = {});
    // Removes every temporary file of a stage that was not committed.
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    // Takes `dir` for outputs and checks now what the commit will need:
    // `dir` is a directory, a file can be created there, and no directory,
    // FIFO, device or socket stands at any of `names` (the commit would
    // replace the node by a regular file). Also removes the stale temporary files of
    // earlier killed runs from it. Throws FileError naming the directory or
    // the output name.
    void addDirectory(const std::string& dir, const std::vector<std::string>& names = {});

    // A new temporary file for joinPath(dir, name); `dir` is added (without
    // the checks of names) when it was not. Throws FileError "cannot create
    // file (...)".
    StagedFile& create(const std::string& dir, const std::string& name);

    // Names the whole list of outputs that the stage's program writes into
    // `dir` (added when it was not). The commit removes, in the same step as
    // its renames, each regular file of this list that the stage did not
    // write into that directory (under any spelling of it), so the directory
    // holds one run's outputs. Nothing outside the list is ever touched.
    void own(const std::string& dir, const std::vector<std::string>& names);
    // Adds a family of names to what the program owns in `dir`: every name
    // of it (one that starts with "fit_" and ends with ".svg"), found under
    // the commit's lock.
    void ownFamily(const std::string& dir, const NameFamily& family);

    // Puts every file in place: fsync of each (with sync on), then, holding
    // every directory's lock (waiting for another commit that holds one),
    // the renames and the removal of the owned names not written, in one
    // step, then fsync of each directory. All files must be finished. A
    // failure before or during the renames undoes the renames already made
    // where the file system allows (renameat2 exchange), so a failed commit
    // replaces and removes nothing; the error names the file.
    // `waiting`, when given, is told each directory whose lock another
    // commit holds, before this one waits for it.
    CommitTimes commit(const std::function<void(const std::string& dir)>& waiting = {});

    std::size_t size() const { return files_.size(); }

private:
    struct Directory {
        std::string path;
        int fd = -1;
        std::vector<std::string> owned;  // the program's list of outputs here
        std::vector<NameFamily> families;
    };
    std::size_t directoryIndex(const std::string& dir, const std::string& file, bool check,
                               const std::vector<std::string>& names);
    void removeTemporaries();
    static std::vector<std::string> ownedNamesIn(const Directory& d);  // the names, the families listed

    StageOptions options_;
    std::vector<Directory> dirs_;
    std::vector<std::unique_ptr<StagedFile>> files_;
    bool committed_ = false;
};

// A directory held by one job of this process for as long as the object
// lives (a sweep over all its points): another process's claim of it is
// refused at once, and other processes' commits into it wait; this process's
// own commits into it go on. Throws FileError(dir, "is in use by another
// run (...)") when another process holds it.
class DirectoryClaim {
public:
    explicit DirectoryClaim(const std::string& dir);
    ~DirectoryClaim();
    DirectoryClaim(const DirectoryClaim&) = delete;
    DirectoryClaim& operator=(const DirectoryClaim&) = delete;

private:
    int fd_ = -1;
};

// The temporary-file pattern: ".<name>.kestrune-" followed by 16 lowercase
// hexadecimal digits.
bool isTemporaryName(const std::string& name);

// Removes from `dir` every temporary file of the pattern that no live process
// holds (decided by a non-blocking flock on the file itself, never by process
// ids). Returns how many were removed. Errors are ignored: the sweep is
// cleanup, never a reason to fail a run.
int sweepStaleTemporaries(const std::string& dir);

// Removes the temporary files of every stage of the process. Async-signal-
// safe: used by the signal handlers and the exit guard.
void removeAllTemporariesNow() noexcept;

// An output file given as one path (a tool's --output): its directory ("" for
// a bare name, the working directory) and its name. Throws FileError naming
// the path when it names no file ("out/", "dir/..", "."), before any work.
struct OutputPath {
    std::string dir, name;
};
OutputPath splitOutputPath(const std::string& path);

}  // namespace kestrune
