// kestrune-export: the simulated panels of a finished run of either program as
// one tidy table (CSV) or as HDF5 datasets.
//   kestrune-export --iofiles DIR [--format csv|hdf5] [--output FILE]
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shell/model_registry.h"
#include "base/errors.h"
#include "formats/output_stage.h"
#include "formats/same_file.h"
#include "shell/tool_main.h"
#include "shell/tool_options.h"
#include "formats/export/panel_export.h"

using namespace kestrune;

namespace {

// The output file, written under a temporary name and put in place when
// complete (formats/output_stage.h): a failed or stopped export leaves
// whatever stood at the name.
class OutputFile {
public:
    explicit OutputFile(const OutputPath& path) {
        stage_.addDirectory(path.dir, {path.name});
        file_ = &stage_.create(path.dir, path.name);
    }
    void write(const void* data, std::size_t n) { file_->write(data, n); }
    void commit() {
        file_->finish();
        stage_.commit();
    }

private:
    OutputStage stage_;
    StagedFile* file_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    return runTool("kestrune-export", [&]() -> int {
        CLI::App app{"Writes the simulated panels of a finished kestrune45 or kestrune20 run as one tidy table "
                     "(a row per individual and period) or as HDF5 datasets.",
                     "kestrune-export"};
        std::string iofiles, format = "csv", output;
        app.add_option("--iofiles", iofiles, "Input directory of the finished run")->required();
        app.add_option("--format", format, "csv or hdf5")->check(CLI::IsMember({"csv", "hdf5"}))->capture_default_str();
        app.add_option("--output", output, "File to write (csv: standard output when not given)");
        if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
        if (format == "hdf5" && output.empty()) throw InputError("--format hdf5 needs --output FILE");
        std::optional<OutputFile> file;
        if (!output.empty()) {
            const OutputPath path = splitOutputPath(output);
            refuseOutputOverInputs(output, exporter::runFiles(iofiles, runOwner(knownModels(), iofiles)), "a file the export reads");
            file.emplace(path);  // the directory checked before the run is read
        }
        const exporter::RunPanels run = exporter::loadRunPanels(iofiles, runOwner(knownModels(), iofiles));
        if (format == "hdf5") {
            const std::vector<unsigned char> image = exporter::hdf5Image(run, output);
            file->write(image.data(), image.size());
            file->commit();
        } else if (file) {
            exporter::writeCsv(run, [&](const std::string& s) { file->write(s.data(), s.size()); });
            file->commit();
        } else {
            exporter::writeCsv(run, [](const std::string& s) {
                if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size())
                    throw FileError("standard output", errnoReason("write failed", errno));
            });
        }
        return 0;
    });
}
