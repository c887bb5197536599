// The one way every reader opens a file: only a regular file is read. A
// directory, FIFO, device or socket is refused by name before anything is
// read from it (a FIFO would block, a device never ends).
#pragma once

#include <cstdint>
#include <string>

namespace kestrune {

// A regular file open for reading; closed with the object.
class RegularFile {
public:
    // Throws FileError naming the file when it is missing, cannot be opened,
    // or is not a regular file: "is a FIFO (named pipe), not a <kind>" (kind:
    // "matrix file", "CSV file", "TOML file"). The type is checked on the
    // name and again on the open descriptor (opened without blocking), in
    // case the name came to stand for something else meanwhile.
    RegularFile(const std::string& path, const char* kind);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }  // when opened

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The whole of a regular file as RegularFile opens it, at most maxBytes:
// FileError "is N bytes, more than the M a <kind> may hold" when larger.
// Reads the size the file had when opened, never more.
std::string readRegularFile(const std::string& path, const char* kind, std::uint64_t maxBytes);

}  // namespace kestrune
