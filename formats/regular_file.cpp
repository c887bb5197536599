/*
 * Opens a path only when it names a regular file, and reads such a file whole into a string. The
 * constructor leaves an open descriptor and its size, which readRegularFile checks against the
 * caller's limit before allocating, then fills the buffer from.
 */
#include "formats/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"

namespace kestrune {

namespace {

std::string notRegularReason(mode_t mode, const char* kind) {
    const std::string what = std::string(", not a ") + kind;
    if (S_ISDIR(mode)) return "is a directory" + what;
    if (S_ISFIFO(mode)) return "is a FIFO (named pipe)" + what;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device" + what;
    if (S_ISSOCK(mode)) return "is a socket" + what;
    return "is not a regular file" + what;
}

}  // namespace

RegularFile::RegularFile(const std::string& path, const char* kind) {
    // Only a regular file is opened at all: opening some devices acts on them.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) throw FileError(path, "file not found");
        throw FileError(path, errnoReason("cannot open file", errno));
    }
    if (!S_ISREG(st.st_mode)) throw FileError(path, notRegularReason(st.st_mode, kind));
    // Should a FIFO have taken the name since the stat, O_NONBLOCK lets the open return without
    // waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(path, errnoReason("cannot open file", errno));
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Saved first, since building the strings or closing may change errno. The close is done
        // by hand because a constructor that throws never runs its destructor.
        const int err = errno;
        const std::string reason = S_ISREG(st.st_mode) ? errnoReason("cannot open file", err)
                                                       : notRegularReason(st.st_mode, kind);
        ::close(fd_);
        throw FileError(path, reason);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string readRegularFile(const std::string& path, const char* kind, std::uint64_t maxBytes) {
    const RegularFile file(path, kind);
    if (file.size() > maxBytes)
        throw FileError(path, "is " + std::to_string(file.size()) + " bytes, more than the " +
                                  std::to_string(maxBytes) + " a " + kind + " may hold");
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    std::size_t got = 0;
    // A read may return less than asked: with 10 bytes wanted and 6 returned, the next pass asks
    // for 4 at offset 6.
    while (got < text.size()) {
        const ssize_t n = ::read(file.fd(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(path, errnoReason("read error", errno));
        if (n == 0) break;  // the file shrank meanwhile: what is there
        got += static_cast<std::size_t>(n);
    }
    // Drops the zero filler left when the file ended early.
    text.resize(got);
    return text;
}

}  // namespace kestrune
