/*
 * Writes a run's text results and panels either straight to their directories or through an
 * OutputStage. The constructor settles which: only the one taking Staged creates stage_, and each
 * method branches on it. A staged run ends with commit, while in a direct run own and commit have
 * nothing to do.
 */
#include "driver/run_output.h"

#include <stdexcept>

#include "formats/output_stage.h"
#include "driver/run_frame.h"

namespace kestrune {

RunOutput::RunOutput(std::string textDir, std::string panelDir)
    : textDir_(std::move(textDir)), panelDir_(std::move(panelDir)) {}

RunOutput::RunOutput(std::string textDir, std::string panelDir, Staged staged)
    : textDir_(std::move(textDir)),
      panelDir_(std::move(panelDir)),
      stage_(std::make_unique<OutputStage>(StageOptions{staged.sync, {}})) {}

RunOutput::~RunOutput() = default;

std::unique_ptr<TextWriter> RunOutput::text(const std::string& name) const {
    if (stage_) return std::make_unique<TextWriter>(*stage_, textDir_, name);
    return std::make_unique<TextWriter>(joinPath(textDir_, name));
}

void RunOutput::textFile(const std::string& name, std::string_view content) const {
    if (stage_)
        writeTextFile(*stage_, textDir_, name, content);
    else
        writeTextFile(joinPath(textDir_, name), content);
}

void RunOutput::panel(const std::string& name, const Matrix& m) const {
    // The matrix is saved as one column in the order of m.data: 3 rows by 4 columns become 12 by
    // 1.
    if (stage_)
        saveMatrix(*stage_, panelDir_, name, m.rows * m.cols, 1, m.data.data());
    else
        saveMatrix(joinPath(panelDir_, name), m.rows * m.cols, 1, m.data.data());
}

void RunOutput::prepare(const std::vector<std::string>& textNames, const std::vector<std::string>& panelNames) const {
    // A direct run has no stage, so a temporary one takes the directory calls and is dropped on
    // return without a commit.
    OutputStage probe;
    OutputStage& stage = stage_ ? *stage_ : probe;
    if (writesText()) stage.addDirectory(textDir_, textNames);
    if (writesPanels()) stage.addDirectory(panelDir_, panelNames);
}

void RunOutput::own(const std::vector<std::string>& textList, const std::vector<std::string>& panelList) const {
    if (!stage_) return;
    if (writesText()) stage_->own(textDir_, textList);
    if (writesPanels()) stage_->own(panelDir_, panelList);
}

CommitTimes RunOutput::commit(const std::function<void(const std::string& dir)>& waiting) const {
    // Without a stage, waiting is never called and the times are value-initialized.
    return stage_ ? stage_->commit(waiting) : CommitTimes{};
}

}  // namespace kestrune

namespace kestrune {

// Returns the first panel whose file matches exactly, by reference, so the panels must outlive its
// use. No match throws instead of giving an empty matrix.
const Matrix& findPanel(const std::vector<NamedPanel>& panels, std::string_view file) {
    for (const NamedPanel& p : panels)
        if (p.file == file) return p.matrix;
    throw std::out_of_range("no simulated panel " + std::string(file));
}

}  // namespace kestrune
