/*
 * Maps file names to the text or panel directory and passes the writing on to TextWriter,
 * writeTextFile or saveMatrix.
 */
#include "common/run_output.h"

#include <stdexcept>

#include "common/output_stage.h"
#include "common/run_frame.h"

namespace kestrune {

std::unique_ptr<TextWriter> RunOutput::text(const std::string& name) const {
    return std::make_unique<TextWriter>(joinPath(textDir_, name));
}

void RunOutput::textFile(const std::string& name, std::string_view content) const {
    writeTextFile(joinPath(textDir_, name), content);
}

// The row-major data goes out unchanged as one column, so element (t, i) lands at row t * m.cols +
// i.
void RunOutput::panel(const std::string& name, const Matrix& m) const {
    saveMatrix(joinPath(panelDir_, name), m.rows * m.cols, 1, m.data.data());
}

void RunOutput::requirePanelDirectoryWritable() const {
    if (!writesPanels()) return;
    OutputStage probe;
    probe.addDirectory(panelDir_);
}

}  // namespace kestrune

namespace kestrune {

// The first match wins. The returned reference points into panels and lasts only as long as that
// element.
const Matrix& findPanel(const std::vector<NamedPanel>& panels, std::string_view file) {
    for (const NamedPanel& p : panels)
        if (p.file == file) return p.matrix;
    throw std::out_of_range("no simulated panel " + std::string(file));
}

}  // namespace kestrune
