// Errors raised by the library and the programs. Each carries a complete,
// one-line message; main() prints it once on standard error and exits with 2.
#pragma once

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

// Ends the run with a given exit status after the thrower has printed its own
// message (the utility function's exits on nu or omega equal to 0).
struct RunExit {
    int status;
};

}  // namespace kestrune
