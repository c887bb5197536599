// Every file a run writes goes through one RunOutput: the text files (results
// and logs) into the text directory, the simulated panels (matrix files) into
// the panel directory. An empty directory means that kind of file is not
// written at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/output_stage.h"
#include "formats/text_writer.h"

namespace kestrune {

// A text file a run's caller adds to the run's outputs (its manifest): the
// run checks the name with its own names before anything long is done, and
// writes the text last, just before the commit, so that it goes in place
// together with the run's files.
struct ExtraText {
    std::string name;                      // empty: none
    std::function<std::string()> content;  // called once the run's other files are written
};

class RunOutput {
public:
    // Each file is put in place as soon as it is complete (single files,
    // tests, tools).
    RunOutput(std::string textDir, std::string panelDir);
    // A run's outputs: every file stays under its temporary name until
    // commit() puts them all in place at once; a run that fails or is stopped
    // before replaces nothing. With sync, every file is flushed to disk
    // before the renames and both directories after them.
    struct Staged {
        bool sync = true;
    };
    RunOutput(std::string textDir, std::string panelDir, Staged staged);
    ~RunOutput();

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

    // Checks both directories for what the commit will need, before anything
    // long is done: each is a directory that takes new files, and no
    // directory stands at any name the run will write (textNames in the text
    // directory, panelNames in the panel directory). Also removes the stale
    // temporary files of earlier killed runs. Throws FileError naming the
    // directory or the file.
    void prepare(const std::vector<std::string>& textNames, const std::vector<std::string>& panelNames) const;

    // The program's whole lists of outputs (textList in the text directory,
    // panelList in the panel directory): the commit removes every file of
    // these lists that the run did not write, so each directory holds one
    // run's outputs. Staged output only.
    void own(const std::vector<std::string>& textList, const std::vector<std::string>& panelList) const;

    // Puts every file written in place (nothing for unstaged output) and
    // says what it cost.
    // `waiting` as for OutputStage::commit.
    CommitTimes commit(const std::function<void(const std::string& dir)>& waiting = {}) const;

private:
    std::string textDir_, panelDir_;
    std::unique_ptr<OutputStage> stage_;  // null: each file on its own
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
