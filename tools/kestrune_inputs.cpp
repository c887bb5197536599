// kestrune-inputs: input directories written from TOML files that name every
// parameter, and TOML files describing existing input directories.
//   kestrune-inputs make FILE.toml DIR
//   kestrune-inputs describe [--inline] [--relative-to BASE] DIR
#include <cstdio>
#include <string>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/version.h"
#include "tools/inputs/named_inputs.h"

using namespace kestrune;

namespace {

const char* const kUsage =
    "usage: kestrune-inputs make FILE.toml DIR\n"
    "       kestrune-inputs describe [--inline] [--relative-to BASE] DIR > FILE.toml\n"
    "       kestrune-inputs --help | --version\n"
    "make writes the complete input directory of the program the TOML file names; nothing is\n"
    "written unless every key is right. describe prints the TOML of an existing input directory\n"
    "of either program, the coefficient and sample files by absolute path (or relative to BASE;\n"
    "--inline writes the coefficients as arrays).\n";

// Starts at 2, past the program name and the command. Options and the directory may come in any
// order: in "describe --relative-to /data in", /data goes to relativeTo and in becomes dir. The
// option takes the next argument whatever it looks like. As the last argument it has no value and
// ends in the error branch, as does a second directory.
int describe(int argc, char** argv) {
    inputs::DescribeOptions options;
    std::string dir;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--inline")
            options.inlineCoefficients = true;
        else if (a == "--relative-to" && i + 1 < argc)
            options.relativeTo = argv[++i];
        else if (dir.empty() && !a.starts_with("--"))
            dir = a;
        else
            throw InputError("describe: unexpected argument '" + a + "' (see --help)");
    }
    if (dir.empty()) throw InputError("describe: no input directory given (see --help)");
    // The whole text exists before the first byte is printed, so an exception from describeInputs
    // leaves standard output empty.
    const std::string text = inputs::describeInputs(dir, options);
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
        throw FileError("standard output", "write failed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runGuarded("kestrune-inputs", [&]() -> int {
        // With no arguments the command is empty, matches none of the cases and ends at the usage
        // text.
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "--help" || cmd == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (cmd == "--version") {
            std::fputs(versionLine("kestrune-inputs").c_str(), stdout);
            return 0;
        }
        // readInputs returns before writeInputs starts, so an exception while reading the TOML
        // file means that no writing has begun.
        if (cmd == "make" && argc == 4) {
            inputs::writeInputs(inputs::readInputs(argv[2]), argv[3]);
            return 0;
        }
        if (cmd == "describe") return describe(argc, argv);
        // Also reached by make with a wrong number of arguments. The text goes to stderr and the
        // exit code is 2, unlike --help, which prints it to stdout and returns 0.
        std::fputs(kUsage, stderr);
        return 2;
    });
}
