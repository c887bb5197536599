// Running a built program with its output captured, and what a failed run
// must leave behind: directories compared file by file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/test_dir.h"

namespace faults {

using Bytes = std::vector<unsigned char>;

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Starts a program with its standard output and error written to the two
// files. `beforeExec` runs in the child (same process id as the program) just
// before exec.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& outPath, const std::string& errPath,
                          const std::function<void()>& beforeExec = {}) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) ::_exit(120);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (beforeExec) beforeExec();
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(121);
    }
    return pid;
}

// Runs a program with its standard output and error captured.
inline RunResult runProgram(const std::vector<std::string>& argv, const std::function<void()>& beforeExec = {}) {
    kestrune::testing::TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    const pid_t pid = startProgram(argv, outPath, errPath, beforeExec);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = kestrune::testing::readText(outPath);
    r.err = kestrune::testing::readText(errPath);
    return r;
}

inline void generate(const std::vector<std::string>& argv) {
    const RunResult r = runProgram(argv);
    if (r.status != 0) throw std::runtime_error("demo input generator failed: " + r.err);
}

using Snapshot = std::map<std::string, Bytes>;  // file name -> bytes; directories as "<dir>"

inline Snapshot snapshot(const std::string& dir) {
    Snapshot s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory())
            s[name] = Bytes{'<', 'd', 'i', 'r', '>'};
        else if (e.is_regular_file())
            s[name] = kestrune::testing::readBytes(e.path().string());
        else
            s[name] = Bytes{'?'};
    }
    return s;
}

inline std::vector<std::string> differences(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> diff;
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            diff.push_back(name + " removed");
        else if (it->second != bytes)
            diff.push_back(name + " changed");
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) diff.push_back(name + " created");
    return diff;
}

// The file's name as a whole word of the message (not part of a longer name).
inline bool namesFile(const std::string& message, const std::string& file) {
    for (std::size_t at = message.find(file); at != std::string::npos; at = message.find(file, at + 1))
        if (at == 0 || !(std::isalnum(static_cast<unsigned char>(message[at - 1])) || message[at - 1] == '_'))
            return true;
    return false;
}

inline bool hasSanitizerReport(const std::string& err) {
    for (const char* marker : {"runtime error", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"})
        if (err.find(marker) != std::string::npos) return true;
    return false;
}

}  // namespace faults
