// kestrune-fmt: look into matrix files and convert them to and from CSV.
//   kestrune-fmt show FILE            shape, byte/bit order and the values
//   kestrune-fmt to-csv FILE          CSV on standard output, one matrix row per line
//   kestrune-fmt from-csv CSV OUT.fmt a matrix file from a CSV (rows = lines)
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "formats/regular_file.h"
#include "formats/same_file.h"
#include "shell/tool_main.h"
#include "base/version.h"
#include "formats/csv_matrix.h"

using namespace kestrune;

namespace {

// Goes to standard output for --help, and to standard error with exit status 2 for a command line
// that fits no form. The claim about %.17g holds because 17 significant digits are enough to give
// back the same double when read again.
const char* const kUsage =
    "usage: kestrune-fmt show FILE\n"
    "       kestrune-fmt to-csv FILE\n"
    "       kestrune-fmt from-csv CSV OUT.fmt\n"
    "       kestrune-fmt --help | --version\n"
    "Values are written with %.17g, so a matrix survives to-csv and from-csv unchanged.\n";

// The separator goes before every column but the first, so a row of three prints as "1,2,3" with
// nothing trailing.
void printRow(const Matrix& m, int32_t i, const char* sep) {
    // The row index is widened to size_t before it is multiplied by cols, so the offset of a large
    // matrix does not overflow 32 bits.
    for (int32_t j = 0; j < m.cols; ++j)
        std::printf("%s%.17g", j ? sep : "", m.data[static_cast<std::size_t>(i) * m.cols + j]);
    std::printf("\n");
}

int show(const std::string& path) {
    const Matrix m = loadMatrix(path);  // validates the whole file first
    unsigned char header[128] = {};
    const RegularFile file(path, "matrix file");
    // Anything but the full 128 bytes counts as a read error, a short read included. The size is
    // cast to the signed type so that a result of -1 is compared as -1.
    if (::pread(file.fd(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        throw FileError(path, "read error");
    std::printf("file: %s\n", path.c_str());
    std::printf("shape: %d x %d\n", m.rows, m.cols);
    std::printf("byte order: %s\n", header[20] ? "big-endian (reversed on reading)" : "little-endian");
    std::printf("bit order: %s\n", header[24] ? "reversed (mirrored on reading)" : "normal");
    for (int32_t i = 0; i < m.rows; ++i) printRow(m, i, " ");
    return 0;
}

int toCsv(const std::string& path) {
    const Matrix m = loadMatrix(path);
    for (int32_t i = 0; i < m.rows; ++i) printRow(m, i, ",");
    return 0;
}

int fromCsv(const std::string& csvPath, const std::string& outPath) {
    const OutputPath out = splitOutputPath(outPath);
    // Comes before anything is staged, so that the output cannot replace the CSV it is made from.
    refuseOutputOverInputs(outPath, {csvPath}, "the CSV file read");
    OutputStage stage;
    stage.addDirectory(out.dir, {out.name});  // before the CSV is read
    const Matrix m = readCsvMatrix(csvPath);
    saveMatrix(stage, out.dir, out.name, m.rows, m.cols, m.data.data());
    // The matrix appears under its final name only here; an exception from the reading or saving
    // above leaves an earlier file there untouched.
    stage.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runTool("kestrune-fmt", [&]() -> int {
        const std::string cmd = argc > 1 ? argv[1] : "";
        if (cmd == "--help" || cmd == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (cmd == "--version") {
            std::fputs(versionLine("kestrune-fmt").c_str(), stdout);
            return 0;
        }
        // argc counts the program name and the command, so 3 means exactly one operand; a missing
        // or extra one falls through to the usage text.
        if (cmd == "show" && argc == 3) return show(argv[2]);
        if (cmd == "to-csv" && argc == 3) return toCsv(argv[2]);
        if (cmd == "from-csv" && argc == 4) return fromCsv(argv[2], argv[3]);
        std::fputs(kUsage, stderr);
        return 2;
    });
}
