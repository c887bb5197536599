// Every file a run writes goes through one RunOutput: the text files (results
// and logs) into the text directory, the simulated panels (matrix files) into
// the panel directory. An empty directory means that kind of file is not
// written at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/matrix_file.h"
#include "common/text_writer.h"

namespace kestrune {

class RunOutput {
public:
    RunOutput(std::string textDir, std::string panelDir)
        : textDir_(std::move(textDir)), panelDir_(std::move(panelDir)) {}

    bool writesText() const { return !textDir_.empty(); }
    bool writesPanels() const { return !panelDir_.empty(); }
    const std::string& textDir() const { return textDir_; }
    const std::string& panelDir() const { return panelDir_; }

    // A text file of the text directory, written under a temporary name and
    // put in place by its commit() (TextWriter). Only when writesText().
    std::unique_ptr<TextWriter> text(const std::string& name) const;

    // A whole text file from one string. Only when writesText().
    void textFile(const std::string& name, std::string_view content) const;

    // A simulated panel as an n x 1 matrix file (n = m.rows * m.cols) of the
    // panel directory. Only when writesPanels().
    void panel(const std::string& name, const Matrix& m) const;

    // Throws FileError naming the panel directory when it does not take new
    // files, so that a long solve is not lost at its end. Nothing when no
    // panels are written.
    void requirePanelDirectoryWritable() const;

private:
    std::string textDir_, panelDir_;
};

}  // namespace kestrune

namespace kestrune {

// A simulated panel as a run returns it: the matrix written to `file`.
struct NamedPanel {
    std::string file;
    Matrix matrix;
};

// The panel written to `file`; throws std::out_of_range when there is none.
const Matrix& findPanel(const std::vector<NamedPanel>& panels, std::string_view file);

}  // namespace kestrune
