/*
 * Formats the statuses of a batch's runs as CSV and as an aligned text table, both built from the
 * same header and field list so that their columns agree. The CSV is composed in memory and put in
 * place through an OutputStage. checkStatusFile tries the same place before the runs with a stage
 * that is never committed.
 */
#include "batch/status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/run_program.h"
#include "formats/csv_writer.h"
#include "formats/output_stage.h"
#include "formats/same_file.h"
#include "formats/text_writer.h"

namespace kestrune {

namespace {

std::string seconds(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

// One line per field in the table: a message's line breaks become blanks.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

// The seconds come in as text because the two forms differ: 0.25 is "0.250" in the table and
// "0.25" in the CSV. The order here must match kHeader.
std::vector<std::string> fields(const RunStatus& r, const std::string& seconds) {
    return {std::to_string(r.run), r.program, r.iofiles, r.solver, std::to_string(r.rank), std::to_string(r.exit),
            seconds, r.message};
}

// A column added here also needs its value in fields and its entry in statusTable's numeric, which
// are matched by position.
const std::vector<std::string> kHeader = {"run", "program", "iofiles", "solver", "rank", "exit", "seconds", "message"};

}  // namespace

std::string csvSeconds(double s) { return csvNumber(std::round(s * 1000) / 1000); }

std::string statusCsv(const std::vector<RunStatus>& rows) {
    std::string out = csvLine(kHeader);
    for (const RunStatus& r : rows) out += csvLine(fields(r, csvSeconds(r.seconds)));
    return out;
}

void checkStatusFile(const std::string& statusFile, const std::string& runsFile, const std::vector<BatchRun>& runs) {
    const OutputPath at = splitOutputPath(statusFile);
    refuseOutputOverInputs(statusFile, {runsFile}, "the runs file");
    for (std::size_t i = 0; i < runs.size(); ++i)
        refuseOutputOverInputs(statusFile, filesOfRun(runs[i]),
                               ("a file of run " + std::to_string(i + 1)).c_str());
    OutputStage probe;
    probe.addDirectory(at.dir, {at.name});
}

void writeStatusFile(const std::string& statusFile, const std::vector<RunStatus>& rows) {
    const OutputPath at = splitOutputPath(statusFile);
    OutputStage stage;
    writeTextFile(stage, at.dir, at.name, statusCsv(rows));
    stage.commit();
}

std::string statusTable(const std::vector<RunStatus>& rows) {
    std::vector<std::vector<std::string>> cells{kHeader};
    for (const RunStatus& r : rows) {
        std::vector<std::string> f = fields(r, seconds(r.seconds));
        // Has to happen before the widths are measured and the row is laid out, or a line break
        // would split the row. The CSV keeps the message's breaks, inside quotes.
        f.back() = oneLine(f.back());
        cells.push_back(std::move(f));
    }
    // The header row counts too, so a column is at least as wide as its title: "12.500" under
    // "seconds" gets one blank in front.
    std::vector<std::size_t> width(kHeader.size(), 0);
    for (const auto& row : cells)
        for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    // Numbers right-aligned, text left-aligned; the message is last and not padded.
    const bool numeric[] = {true, false, false, false, true, true, true, false};
    std::string out;
    // An empty message leaves the two separating blanks at the end of its line, so trailing blanks
    // are cut before the line is added.
    for (const auto& row : cells) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            const std::string pad(width[i] - row[i].size(), ' ');
            if (numeric[i])
                line += pad + row[i];
            else if (i + 1 < row.size())
                line += row[i] + pad;
            else
                line += row[i];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    // A run with any exit status other than 0 counts as failed, and the rest as succeeded, so the
    // two counts add up to the number of rows.
    const auto failed = std::count_if(rows.begin(), rows.end(), [](const RunStatus& r) { return r.exit != 0; });
    out += std::to_string(rows.size()) + (rows.size() == 1 ? " run: " : " runs: ") +
           std::to_string(rows.size() - failed) + " succeeded, " + std::to_string(failed) + " failed\n";
    return out;
}

}  // namespace kestrune
