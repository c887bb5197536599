// kestrune-export: the simulated panels of a finished run of either program as
// one tidy table (CSV) or as HDF5 datasets.
//   kestrune-export --iofiles DIR [--format csv|hdf5] [--output FILE]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/errors.h"
#include "common/output_stage.h"
#include "common/run_frame.h"
#include "common/tool_options.h"
#include "tools/export/panel_export.h"

using namespace kestrune;

namespace {

// Writes the table through a staged file. The commit comes last, after writeCsv and finish have
// returned, so an exception from either skips it.
void writeCsvFile(const exporter::RunPanels& run, const std::string& path) {
    const std::filesystem::path p(path);
    // A bare name such as out.csv has an empty parent path, so the current directory stands in for
    // it.
    const std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
    OutputStage stage;
    stage.addDirectory(dir, {p.filename().string()});
    StagedFile& f = stage.create(dir, p.filename().string());
    exporter::writeCsv(run, [&](const std::string& s) { f.write(s.data(), s.size()); });
    f.finish();
    stage.commit();
}

}  // namespace

int main(int argc, char** argv) {
    return runGuarded("kestrune-export", [&]() -> int {
        CLI::App app{"Writes the simulated panels of a finished kestrune45 or kestrune20 run as one tidy table "
                     "(a row per individual and period) or as HDF5 datasets.",
                     "kestrune-export"};
        std::string iofiles, format = "csv", output;
        app.add_option("--iofiles", iofiles, "Input directory of the finished run")->required();
        // Other values are refused during parsing, so below anything that is not hdf5 is csv.
        app.add_option("--format", format, "csv or hdf5")->check(CLI::IsMember({"csv", "hdf5"}))->capture_default_str();
        app.add_option("--output", output, "File to write (csv: standard output when not given)");
        if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
        // Checked before the panels are loaded, so a missing file name is reported without reading
        // the run first. Only csv can go to standard output.
        if (format == "hdf5" && output.empty()) throw InputError("--format hdf5 needs --output FILE");
        const exporter::RunPanels run = exporter::loadRunPanels(iofiles);
        if (format == "hdf5") {
            exporter::writeHdf5(run, output);
        } else if (!output.empty()) {
            writeCsvFile(run, output);
        } else {
            // A short write throws out of the sink and through writeCsv, which ends the table at
            // the first failed piece.
            exporter::writeCsv(run, [](const std::string& s) {
                if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size())
                    throw FileError("standard output", "write failed");
            });
            // fwrite may only have filled the stdio buffer, so an error such as a full disk can
            // first show here.
            if (std::fflush(stdout) != 0) throw FileError("standard output", "write failed");
        }
        return 0;
    });
}
