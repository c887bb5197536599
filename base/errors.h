// Errors raised by the library and the programs. Each carries a complete,
// one-line message; main() prints it once on standard error and exits with 2
// (3 for a ResourceError).
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrune {

// A problem with one file: "<path>: <reason>".
class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, const std::string& reason)
        : std::runtime_error(path + ": " + reason), path_(path) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Any other input the model cannot use (simulated individual outside the
// model's ages, bad command-line option, ...). The message is complete.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input value the model cannot use, found by a phase that knows the
// file's name but not its directory: the caller that read the file reports
// it as FileError(path of file(), reason()).
class InputValueError : public std::runtime_error {
public:
    InputValueError(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), file_(file), reason_(reason) {}
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_, reason_;
};

// The machine ran out of something the run needs (memory, threads). The
// message is complete and names the file or the phase; main() exits with
// kResourceStatus (formats/termination.h).
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<what> (<the system's text for err>)".
inline std::string errnoReason(const char* what, int err) {
    return std::string(what) + " (" + std::strerror(err) + ")";
}

// Ends the run with a given exit status; what() is the text the program
// prints on standard output before it exits (the utility function's exits on
// nu or omega equal to 0: "getUtility(): passed nu==0, exiting.\n").
class RunExit : public std::runtime_error {
public:
    explicit RunExit(int exitStatus, const std::string& stdoutText = "")
        : std::runtime_error(stdoutText), status(exitStatus) {}
    int status;
};

}  // namespace kestrune
