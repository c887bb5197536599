#include "formats/output_stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "base/paths.h"
#include "formats/termination.h"

namespace kestrune {

namespace {

// The process's temporary files, for the signal handlers: a fixed table of
// slots whose state is an atomic lock-free int, so that a handler can read it
// at any moment. A slot is filled while busy and only then marked live.
constexpr int kSlots = 1024;
constexpr int kFree = 0, kBusy = 1, kLive = 2;
struct Slot {
    std::atomic<int> state{kFree};
    int dirFd = -1;
    char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
Slot gSlots[kSlots];

int registerTemporary(int dirFd, const std::string& name) {
    if (name.size() > NAME_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (gSlots[i].state.compare_exchange_strong(expected, kBusy)) {
            gSlots[i].dirFd = dirFd;
            std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
            gSlots[i].state.store(kLive);
            return i;
        }
    }
    return -1;  // table full: a later run's sweep removes what a signal leaves
}

void unregisterTemporary(int slot) {
    if (slot < 0) return;
    gSlots[slot].state.store(kBusy);
    gSlots[slot].dirFd = -1;
    gSlots[slot].state.store(kFree);
}

constexpr char kMarker[] = ".kestrune-";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kRandomDigits = 16;

std::string randomDigits() {
    unsigned char bytes[kRandomDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(errnoReason("no random numbers for temporary names", errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

// ".<name>.kestrune-<16 hex>"; a long name is shortened to keep within NAME_MAX.
std::string temporaryName(const std::string& name) {
    const std::size_t room = NAME_MAX - 1 - kMarkerLength - kRandomDigits;
    return "." + name.substr(0, room) + kMarker + randomDigits();
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A file's directory that cannot be opened is reported with the file's name.
int openDirectory(const std::string& dir, const std::string& file) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (!file.empty()) throw FileError(file, errnoReason("cannot create file", errno));
    if (errno == ENOENT) throw FileError(dir, "directory not found");
    if (errno == ENOTDIR) throw FileError(dir, "is not a directory");
    throw FileError(dir, errnoReason("cannot open directory", errno));
}

int sweepDirectory(int dirFd) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(d))
        if (isTemporaryName(e->d_name)) candidates.emplace_back(e->d_name);
    ::closedir(d);

    int removed = 0;
    for (const std::string& name : candidates) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held {}, now {};
        // Only a regular file that no live run locks, and only while the name
        // still refers to the file that was locked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == held.st_ino &&
            now.st_dev == held.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
    if (name.size() < 2 + kMarkerLength + kRandomDigits || name[0] != '.') return false;
    const std::size_t digits = name.size() - kRandomDigits;
    if (name.compare(digits - kMarkerLength, kMarkerLength, kMarker) != 0) return false;
    for (std::size_t i = digits; i < name.size(); ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

int sweepStaleTemporaries(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int removed = sweepDirectory(fd);
    ::close(fd);
    return removed;
}

void removeAllTemporariesNow() noexcept {
    for (Slot& s : gSlots)
        if (s.state.load() == kLive) ::unlinkat(s.dirFd, s.name, 0);
}

void StagedFile::write(const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw FileError(path_, errnoReason("write failed", errno));
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void StagedFile::finish() {
    if (finished_) return;
    finished_ = true;
    if (sync_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a start: errors show at the fsync
}

OutputStage::OutputStage(StageOptions options) : options_(options) {}

OutputStage::~OutputStage() {
    removeTemporaries();
    for (Directory& d : dirs_) ::close(d.fd);
}

void OutputStage::removeTemporaries() {
    for (auto& f : files_) {
        if (f->fd_ < 0) continue;
        if (!committed_) ::unlinkat(dirs_[f->dir_].fd, f->tmpName_.c_str(), 0);
        ::close(f->fd_);
        f->fd_ = -1;
        unregisterTemporary(f->slot_);
        f->slot_ = -1;
    }
}

std::size_t OutputStage::directoryIndex(const std::string& dir, const std::string& file, bool check,
                                        const std::vector<std::string>& names) {
    std::size_t index = 0;
    while (index < dirs_.size() && dirs_[index].path != dir) ++index;
    if (index == dirs_.size()) {
        dirs_.push_back({dir, openDirectory(dir, file), {}, {}});
        sweepDirectory(dirs_.back().fd);
    }
    if (!check) return index;
    const int fd = dirs_[index].fd;
    // A file can be created here (the commit needs that, and nothing else).
    const std::string probe = temporaryName("probe");
    const int slot = registerTemporary(fd, probe);  // a signal meanwhile removes it too
    const int probeFd = ::openat(fd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int err = errno;
    if (probeFd >= 0) {
        ::unlinkat(fd, probe.c_str(), 0);
        ::close(probeFd);
    }
    unregisterTemporary(slot);
    if (probeFd < 0) throw FileError(dir, errnoReason("cannot create files in this directory", err));
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const char* what = S_ISDIR(st.st_mode)                       ? "a directory"
                           : S_ISFIFO(st.st_mode)                    ? "a FIFO (named pipe)"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                           : S_ISSOCK(st.st_mode)                    ? "a socket"
                                                                     : nullptr;
        if (what) throw FileError(joinPath(dir, name), std::string("is ") + what + ", not a file the run can replace");
    }
    return index;
}

void OutputStage::addDirectory(const std::string& dir, const std::vector<std::string>& names) {
    directoryIndex(dir, "", true, names);
}

StagedFile& OutputStage::create(const std::string& dir, const std::string& name) {
    const std::size_t index = directoryIndex(dir, joinPath(dir, name), false, {});
    const int dirFd = dirs_[index].fd;
    auto file = std::make_unique<StagedFile>();
    file->path_ = joinPath(dir, name);
    file->name_ = name;
    file->dir_ = index;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tmp = temporaryName(name);
        // Listed before it exists, so that a signal never misses it.
        const int slot = registerTemporary(dirFd, tmp);
        const int fd =
            ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            const int err = errno;
            unregisterTemporary(slot);
            if (err == EEXIST) continue;
            throw FileError(file->path_, errnoReason("cannot create file", err));
        }
        // Locked before anything is written. A sweep that took the lock first,
        // or removed the name already, makes this name unusable: try another.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            unregisterTemporary(slot);
            continue;
        }
        file->tmpName_ = tmp;
        file->sync_ = options_.sync;
        file->fd_ = fd;
        file->slot_ = slot;
        files_.push_back(std::move(file));
        return *files_.back();
    }
    throw FileError(file->path_, "cannot create file (no free temporary name)");
}

void OutputStage::own(const std::string& dir, const std::vector<std::string>& names) {
    const std::size_t index = directoryIndex(dir, "", false, {});
    dirs_[index].owned = names;
}

void OutputStage::ownFamily(const std::string& dir, const NameFamily& family) {
    const std::size_t index = directoryIndex(dir, "", false, {});
    dirs_[index].families.push_back(family);
}

bool NameFamily::holds(const std::string& name) const {
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           (notPrefix.empty() || name.compare(0, notPrefix.size(), notPrefix) != 0);
}

namespace {

// How a rename of the commit can be undone: an exchange by exchanging again,
// a placement on a free name by renaming back; a plain replacement (a file
// system without exchange) cannot be undone.
enum class Done { exchanged, placed, replaced };

// A directory as the file system knows it, whatever the path that named it.
struct DirectoryId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const DirectoryId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator<(const DirectoryId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

DirectoryId directoryId(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FileError(path, errnoReason("cannot read the directory's status", errno));
    return {st.st_dev, st.st_ino};
}

// The directories this process's claims hold, by identity.
std::mutex gClaimsMutex;
std::vector<std::pair<dev_t, ino_t>> gClaims;

bool claimedHere(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0) return false;
    const std::lock_guard<std::mutex> hold(gClaimsMutex);
    return std::find(gClaims.begin(), gClaims.end(), std::make_pair(st.st_dev, st.st_ino)) != gClaims.end();
}

// The exclusive flocks a commit holds on its directories, released when it
// ends. A file system that keeps no such locks (some network file systems)
// commits without them.
class CommitLocks {
public:
    CommitLocks() = default;
    CommitLocks(const CommitLocks&) = delete;
    CommitLocks& operator=(const CommitLocks&) = delete;
    ~CommitLocks() {
        for (int fd : fds_) ::flock(fd, LOCK_UN);
    }
    // Waits for the lock of one directory (its descriptor), telling
    // `waiting` first when another commit holds it.
    void lock(int dirFd, const std::string& dir, const std::function<void(const std::string&)>& waiting) {
        if (claimedHere(dirFd)) return;  // held already, for the whole job
        if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
            fds_.push_back(dirFd);
            return;
        }
        if (errno == EWOULDBLOCK && waiting) waiting(dir);
        while (::flock(dirFd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            if (errno == EBADF || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
            throw FileError(dir, errnoReason("cannot lock the directory for the commit", errno));
        }
        fds_.push_back(dirFd);
    }

private:
    std::vector<int> fds_;
};

// An earlier run's output that this commit removes: first moved to a
// temporary name (undone on failure), unlinked once the renames are done.
struct StaleFile {
    std::size_t dir;
    std::string name, tmpName;
};

}  // namespace

std::vector<std::string> OutputStage::ownedNamesIn(const Directory& d) {
    std::vector<std::string> names = d.owned;
    if (d.families.empty()) return names;
    const int listFd = ::openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!list) {
        if (listFd >= 0) ::close(listFd);
        throw FileError(d.path, errnoReason("cannot list the directory", errno));
    }
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        for (const NameFamily& f : d.families)
            if (f.holds(name) && !isTemporaryName(name) &&
                std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    }
    ::closedir(list);
    return names;
}

CommitTimes OutputStage::commit(const std::function<void(const std::string& dir)>& waiting) {
    CommitTimes times;
    if (committed_) return times;
    for (const auto& f : files_)
        if (!f->finished_) throw FileError(f->path_, "not complete when the results were committed");

    auto t0 = std::chrono::steady_clock::now();
    if (options_.sync)
        for (const auto& f : files_)
            if (::fsync(f->fd_) != 0) throw FileError(f->path_, errnoReason("cannot flush file to disk", errno));
    times.sync = secondsSince(t0);

    // One lock per directory (two spellings of one directory lock it once),
    // taken in the order of the directories' identities.
    std::vector<DirectoryId> ids;
    for (const Directory& d : dirs_) ids.push_back(directoryId(d.fd, d.path));
    std::vector<std::size_t> order(dirs_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    CommitLocks locks;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (k == 0 || !(ids[order[k]] == ids[order[k - 1]]))
            locks.lock(dirs_[order[k]].fd, dirs_[order[k]].path, waiting);

    t0 = std::chrono::steady_clock::now();

    // The owned names this commit does not write, where a regular file stands.
    std::vector<StaleFile> stale;
    for (std::size_t i = 0; i < dirs_.size(); ++i)
        for (const std::string& name : ownedNamesIn(dirs_[i])) {
            bool kept = false;
            for (const auto& f : files_) kept = kept || (f->name_ == name && ids[f->dir_] == ids[i]);
            for (const StaleFile& s : stale) kept = kept || (s.name == name && ids[s.dir] == ids[i]);
            struct stat st {};
            if (!kept && ::fstatat(dirs_[i].fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                stale.push_back({i, name, temporaryName(name)});
        }

    std::vector<Done> done;
    {  // the step in which the results change: a signal waits for its end
        const SignalDeferral deferral;
        std::size_t moved = 0;
        // Undoes in reverse order what can be undone: the new files go back to
        // their temporary names (removed with the stage), the earlier run's
        // files to their names.
        auto undo = [&] {
            for (std::size_t j = done.size(); j-- > 0;) {
                const StagedFile& g = *files_[j];
                const int gFd = dirs_[g.dir_].fd;
                if (done[j] == Done::exchanged)
                    ::renameat2(gFd, g.tmpName_.c_str(), gFd, g.name_.c_str(), RENAME_EXCHANGE);
                else if (done[j] == Done::placed)
                    ::renameat(gFd, g.name_.c_str(), gFd, g.tmpName_.c_str());
            }
            for (std::size_t j = moved; j-- > 0;) {
                const int sFd = dirs_[stale[j].dir].fd;
                ::renameat2(sFd, stale[j].tmpName.c_str(), sFd, stale[j].name.c_str(), RENAME_NOREPLACE);
            }
        };
        for (; moved < stale.size(); ++moved) {
            const StaleFile& s = stale[moved];
            const int dirFd = dirs_[s.dir].fd;
            int err = ::renameat2(dirFd, s.name.c_str(), dirFd, s.tmpName.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
            if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
                err = ::renameat(dirFd, s.name.c_str(), dirFd, s.tmpName.c_str()) == 0 ? 0 : errno;
            if (err != 0) {
                undo();
                throw FileError(joinPath(dirs_[s.dir].path, s.name),
                                errnoReason("cannot remove this output of an earlier run", err));
            }
        }
        done.reserve(files_.size());
        for (const auto& f : files_) {
            const int dirFd = dirs_[f->dir_].fd;
            const char* tmp = f->tmpName_.c_str();
            const char* real = f->name_.c_str();
            int err = 0;
            for (int attempt = 0; attempt < 3; ++attempt) {
                struct stat st {};
                const bool exists = ::fstatat(dirFd, real, &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (exists && S_ISDIR(st.st_mode)) {
                    err = EISDIR;
                    break;
                }
                if (::renameat2(dirFd, tmp, dirFd, real, exists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
                    done.push_back(exists ? Done::exchanged : Done::placed);
                    err = 0;
                    break;
                }
                err = errno;
                if (err == EEXIST || (err == ENOENT && exists)) continue;  // the real name came or went meanwhile
                if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
                    err = ::renameat(dirFd, tmp, dirFd, real) == 0 ? 0 : errno;
                    if (err == 0) done.push_back(Done::replaced);
                }
                break;
            }
            if (err != 0) {
                undo();
                throw FileError(f->path_, errnoReason("cannot replace file", err));
            }
            if (done.size() == 1 && options_.afterFirstRename) options_.afterFirstRename();
        }
        committed_ = true;
    }
    times.rename = secondsSince(t0);

    // The earlier results, now under temporary names (a run killed before
    // this leaves them to the next run's sweep).
    t0 = std::chrono::steady_clock::now();
    for (std::size_t j = 0; j < files_.size(); ++j)
        if (done[j] == Done::exchanged) ::unlinkat(dirs_[files_[j]->dir_].fd, files_[j]->tmpName_.c_str(), 0);
    for (const StaleFile& s : stale) ::unlinkat(dirs_[s.dir].fd, s.tmpName.c_str(), 0);
    removeTemporaries();
    if (options_.sync)
        for (const Directory& d : dirs_)
            if (::fsync(d.fd) != 0 && errno != EINVAL)
                throw FileError(d.path, errnoReason("cannot flush directory to disk", errno));
    times.cleanup = secondsSince(t0);
    return times;
}

DirectoryClaim::DirectoryClaim(const std::string& dir) {
    fd_ = openDirectory(dir, "");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        throw FileError(dir, errnoReason("cannot read the directory's status", err));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd_);
        throw FileError(dir, "is in use by another run (it holds the directory's lock); wait for it to end or "
                             "give another directory");
    }
    const std::lock_guard<std::mutex> hold(gClaimsMutex);
    gClaims.emplace_back(st.st_dev, st.st_ino);
}

DirectoryClaim::~DirectoryClaim() {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) {
        const std::lock_guard<std::mutex> hold(gClaimsMutex);
        const auto at = std::find(gClaims.begin(), gClaims.end(), std::make_pair(st.st_dev, st.st_ino));
        if (at != gClaims.end()) gClaims.erase(at);
    }
    ::close(fd_);
}

OutputPath splitOutputPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    OutputPath p;
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    p.dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    if (p.name.empty() || p.name == "." || p.name == "..")
        throw FileError(path, "names a directory, not a file to write");
    return p;
}

}  // namespace kestrune
