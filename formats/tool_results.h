// The one way a tool puts its results in place (the estimator,
// simulate-moments, the sweep's tables, and any new subcommand): the checks
// of the programs' runs before any work, then one commit of the stage.
//
//   ToolResults out({.dir = output, .names = {"estimates.csv", ...},
//                    .families = {{"fit_", ".svg"}}, .inputs = filesRead});
//   ... the work ...
//   out.write("estimates.csv", text);
//   out.commit();
//
// What it promises: no output is one of the tool's inputs (by what the names
// resolve to and by the directory's identity, never by spelling); nothing is
// written through a link planted at an output's name, and no directory,
// FIFO, device or socket standing at one is replaced; the files the tool owns
// in the directory (its names and families) that this result does not write
// are removed under the directory's lock in the same step as the renames,
// so the directory holds one result; a failure or a signal replaces nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/output_stage.h"

namespace kestrune {

struct ToolResultsPlan {
    std::string dir;                   // an existing directory ("" : the working directory)
    std::vector<std::string> names;    // every fixed name the tool writes or owns there
    std::vector<NameFamily> families;  // the families of names it owns ("fit_" ... ".svg")
    std::vector<std::string> inputs;   // every file the tool reads
    std::string inputsWhat = "a file the tool reads";  // what an input is, in the refusal
    bool sync = true;                  // fsync at the commit
};

class ToolResults {
public:
    // Checks now, before any work, and throws FileError naming the file:
    // the directory takes new files, nothing but a regular file or a link
    // stands at a name, and no input is a name or a member of a family
    // ("<dir>/<name>: is a file the tool reads (<input>); an output must not
    // replace an input").
    explicit ToolResults(ToolResultsPlan plan);
    // One file given as a path (a tool's OUT argument), the only name owned.
    static ToolResultsPlan forFile(const std::string& path, std::vector<std::string> inputs, std::string inputsWhat,
                                   bool sync = true);

    // Stages one whole file under `name` (checked against the inputs too).
    void write(const std::string& name, std::string_view bytes);
    // The stage, for writers that stream (TextWriter, chunk writers): the
    // name must be checked with `check` first.
    OutputStage& stage() { return *stage_; }
    void check(const std::string& name) const;
    const ToolResultsPlan& plan() const { return plan_; }

    // Puts everything in place; the owned files not written go in the same step.
    CommitTimes commit();

private:
    ToolResultsPlan plan_;
    std::unique_ptr<OutputStage> stage_;
};

}  // namespace kestrune
