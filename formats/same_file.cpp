#include "formats/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/errors.h"

namespace kestrune {

namespace {

namespace fs = std::filesystem;

fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : r;
}

// The name with its directory resolved, and the name with links at it
// resolved too.
struct Forms {
    fs::path location, target;
};

Forms formsOf(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    if (ec) p = name;
    p = p.lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "dir/" names dir
    return {resolved(p.parent_path()) / p.filename(), resolved(p)};
}

// One name in one directory, the directory told by its device and inode: a
// bind mount or a second spelling that the names do not reveal is caught.
bool sameEntry(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    if (a.filename() != b.filename()) return false;
    struct stat sa {}, sb {};
    return ::stat(a.parent_path().c_str(), &sa) == 0 && ::stat(b.parent_path().c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool replaces(const Forms& out, const std::string& input) {
    const Forms in = formsOf(input);
    for (const fs::path& o : {out.location, out.target})
        for (const fs::path& i : {in.location, in.target})
            if (sameEntry(o, i)) return true;
    return false;
}

}  // namespace

bool replacesInput(const std::string& output, const std::string& input) { return replaces(formsOf(output), input); }

void refuseOutputOverInputs(const std::string& output, const std::vector<std::string>& inputs, const char* what) {
    const Forms out = formsOf(output);
    for (const std::string& input : inputs)
        if (replaces(out, input))
            throw FileError(output, std::string("is ") + what + " (" + input + "); an output must not replace an input");
}

}  // namespace kestrune
