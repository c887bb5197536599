// The manifest.json a run from Python leaves in its output directory: the
// digests of the input files it read, or, for inputs given as arrays, of the
// files those arrays make (kestrune.write_fmt writes the same bytes).
#pragma once

#include <string>
#include <vector>

#include "driver/manifest.h"
#include "formats/matrix_file.h"
#include "driver/run_frame.h"
#include "formats/sha256.h"
#include "base/version.h"
#include "shell/program_registry.h"

namespace kestrune::python {

inline ExtraText runRecord(const ProgramEntry& program, const std::string& inputDir, ProgramInputs& inputs,
                           int threads, SolverKind solver, bool ruleText, const std::string& outputDir,
                           const std::string& panelDir) {
    Manifest m;
    m.started = utcTimestamp();
    m.program = program.name();
    m.version = version();
    m.solver = solverName(solver);
    auto absolute = [](const std::string& p) { return p.empty() ? p : absolutePath(p); };
    m.options = {{"inputs", inputDir.empty() ? std::string("in memory") : absolute(inputDir)},
                 {"threads", static_cast<long long>(threads)},
                 {"rule_text", ruleText},
                 {"output_dir", absolute(outputDir)},
                 {"panel_dir", absolute(panelDir)}};
    if (!inputDir.empty()) {
        m.inputDir = absolute(inputDir);
        m.inputs = digestFiles(inputDir, program.info.inputFiles);  // a missing file is the load's to report
    } else {
        for (const InputFileDescription& f : program.description.inputs) {
            const Matrix& x = *program.inputMatrix(inputs, f.file);
            m.inputs.push_back({f.file, sha256Hex(matrixFileBytes(x.rows, x.cols, x.data.data()))});
        }
    }
    return manifestRecord(std::move(m));
}

}  // namespace kestrune::python
