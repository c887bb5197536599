// kestrune-inputs: input directories written from TOML files that name every
// parameter, and TOML files describing existing input directories.
//   kestrune-inputs make FILE.toml DIR
//   kestrune-inputs describe [--inline] [--relative-to BASE] DIR
#include <cstdio>
#include <string>

#include "shell/model_registry.h"
#include "base/errors.h"
#include "driver/run_frame.h"
#include "formats/same_file.h"
#include "shell/tool_main.h"
#include "base/version.h"
#include "formats/named_inputs.h"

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

// The files of the set are read whole before any is written and all put in
// place together, so a set made from a describe of its own directory (the
// way to change one parameter) is safe; only the TOML file itself must not
// be among the outputs.
int make(const std::string& toml, const std::string& dir) {
    for (const ModelDescription* model : knownModels())
        for (const InputFileDescription& f : model->inputs)
            refuseOutputOverInputs(joinPath(dir, f.file), {toml}, "the TOML file read");
    const inputs::InputSet set = inputs::readInputs(knownModels(), toml);
    inputs::writeInputs(set, dir);
    for (const std::string& w : set.warnings) std::fprintf(stderr, "kestrune-inputs: warning: %s\n", w.c_str());
    return 0;
}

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
    std::fputs(inputs::describeInputs(knownModels(), dir, options).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runTool("kestrune-inputs", [&]() -> int {
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "--help" || cmd == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (cmd == "--version") {
            std::fputs(versionLine("kestrune-inputs").c_str(), stdout);
            return 0;
        }
        if (cmd == "make" && argc == 4) return make(argv[2], argv[3]);
        if (cmd == "describe") return describe(argc, argv);
        std::fputs(kUsage, stderr);
        return 2;
    });
}
