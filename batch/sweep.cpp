/*
 * Expands a sweep's parameter values into a grid of points, runs each point in directories of its
 * own below the sweep's output, and gathers the finished runs into tables, a plot and a manifest.
 * prepareSweepOutput checks and creates the output, claimSweepOutput claims it and clears the old
 * tables, runPoint does one point, and writeSweepResults comes last, reading the files the runs
 * left. A point's paths come from pointRun, so that the step writing its inputs and the one
 * reading its panels agree. A failing point becomes a row with its status and message and does not
 * stop the others.
 */
#include "batch/sweep.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "batch/run_program.h"
#include "batch/status.h"
#include "batch/sweep_plot.h"
#include "base/errors.h"
#include "formats/csv_writer.h"
#include "formats/json_reader.h"
#include "formats/matrix_file.h"
#include "driver/moment_sample.h"
#include "numerics/moments.h"
#include "formats/output_stage.h"
#include "formats/sha256.h"
#include "formats/text_writer.h"
#include "shell/tool_options.h"
#include "base/version.h"
#include "driver/run_steps.h"
#include "shell/program_registry.h"

namespace kestrune {

namespace fs = std::filesystem;

namespace {

// The files the sweep itself puts into its output directory. The check of the inputs' place, the
// trial of the directory, the clearing of old tables and the final commit all go by this list, so
// a new result file has to be named here.
const std::vector<std::string> kResultNames = {"moments.csv", "points.csv", "moments.svg", kManifestFile};

// Pads with zeros to at least three digits and to as many as the count has, so that names sort in
// the order of the numbers. Point 7 is run007 among 12 points and run0007 among 1200.
std::string pointName(int number, std::size_t count) {
    std::string digits = std::to_string(number);
    const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
    return "run" + std::string(width - std::min(width, digits.size()), '0') + digits;
}

const MomentPanelFiles& momentFiles(const std::string& program) { return programEntry(program).momentPanelFiles; }

// The vector file and element holding a parameter.
std::pair<std::string, std::size_t> placeOf(const std::string& program, const std::string& name) {
    // The index counts from 0 within the file's values, and writePointInputs uses it directly as
    // an index into the matrix data.
    const ElementPlace p = findElement(programEntry(program).description, name);
    if (p.element) return {p.file->file, static_cast<std::size_t>(p.index)};
    throw InputError("'" + name + "' is no parameter of " + program);
}

// The point's moments from its finished run's files.
SweepMoments pointMoments(const SweepSpec& sweep, const SweepPoint& point, const RunOutcome& outcome) {
    SweepMoments m;
    m.status = outcome.exit;
    m.message = outcome.message;
    // A failed run's files are not read; its exit status and message are passed on as they are.
    if (m.status != 0) return m;
    try {
        const MomentSample sample = loadMomentSample(pointRun(sweep, point).iofilesPath, programEntry(sweep.program).description,
                                                       momentFiles(sweep.program));
        m.table = computeMoments(sample, MomentGroups{});
    } catch (const std::exception& e) {
        // A run that succeeded but whose panels cannot be loaded or evaluated counts as failed
        // from here on. moments.csv and the manifest then show status 2, while points.csv, which
        // is built from the run's outcome, still shows 0.
        m.status = 2;
        m.message = std::string("moments: ") + e.what();
    }
    return m;
}

std::string momentsCsv(const SweepSpec& sweep, const std::vector<SweepPoint>& points,
                       const std::vector<SweepMoments>& moments) {
    // The name of the wealth variable differs by program and goes into the moments' column titles,
    // so the header depends on the program swept.
    const std::string wealth = momentFiles(sweep.program).wealthName;
    std::vector<std::string> header{"run"};
    for (const SweptParameter& p : sweep.parameters) header.push_back(p.name);
    for (const char* c : {"ageGroup", "tercile", "personPeriods", "livingPersonPeriods"}) header.push_back(c);
    for (int f = 0; f < kMomentFamilies; ++f) header.push_back(momentFamilyName(static_cast<MomentFamily>(f), wealth));
    header.push_back("status");
    header.push_back("message");
    std::string out = csvLine(header);
    for (std::size_t k = 0; k < points.size(); ++k) {
        std::vector<std::string> lead{std::to_string(points[k].number)};
        for (double v : points[k].values) lead.push_back(csvNumber(v));
        const SweepMoments& m = moments[k];
        if (m.status != 0) {
            std::vector<std::string> row = lead;
            // Fills the group, count and moment columns with empty fields so that status and
            // message land in the last two. With one parameter the row starts with 2 fields and
            // gains 4 + kMomentFamilies empty ones.
            row.resize(header.size() - 2);
            row.push_back(std::to_string(m.status));
            row.push_back(m.message);
            out += csvLine(row);
            continue;
        }
        // One row per cell of the moment table, each repeating the run number and the parameter
        // values. The fields must follow the header's order, with as many values in a cell as
        // there are moment families.
        for (const MomentCell& c : m.table.cells) {
            std::vector<std::string> row = lead;
            row.push_back(ageGroupLabel(c.ageFrom));
            row.push_back(std::to_string(c.incomeGroup));
            row.push_back(std::to_string(c.personPeriods));
            row.push_back(std::to_string(c.livingPersonPeriods));
            for (double v : c.value) row.push_back(csvNumber(v));
            row.push_back("0");
            row.push_back("");
            out += csvLine(row);
        }
    }
    return out;
}

std::string pointsCsv(const SweepSpec& sweep, const std::vector<SweepPoint>& points,
                      const std::vector<ScheduledRun>& outcomes) {
    std::vector<std::string> header{"run", "directory"};
    for (const SweptParameter& p : sweep.parameters) header.push_back(p.name);
    for (const char* c : {"solver", "rank", "status", "seconds", "message"}) header.push_back(c);
    // Worked out once, because all points run with the sweep's options.
    const std::string solver = solverOfOptions(sweep.options);
    std::string out = csvLine(header);
    for (std::size_t k = 0; k < points.size(); ++k) {
        std::vector<std::string> row{std::to_string(points[k].number), points[k].name};
        for (double v : points[k].values) row.push_back(csvNumber(v));
        row.push_back(solver);
        // Ranks count from 0 in the schedule and from 1 in the table.
        row.push_back(std::to_string(outcomes[k].rank + 1));
        row.push_back(std::to_string(outcomes[k].outcome.exit));
        row.push_back(csvSeconds(outcomes[k].outcome.seconds));
        row.push_back(outcomes[k].outcome.message);
        out += csvLine(row);
    }
    return out;
}

// Describes the sweep as a whole, and failed decides its exit status: 1 as soon as one point
// failed, else 0. The finishing time is taken here, so this belongs after the last run.
Manifest sweepManifest(const SweepSpec& sweep, const inputs::InputSet& base, const std::vector<SweepPoint>& points,
                       const std::vector<SweepMoments>& moments, const SweepRecord& record, int failed) {
    Manifest m;
    m.program = "kestrune-batch";
    m.version = version();
    m.solver = solverOfOptions(sweep.options);
    std::string options;
    for (const std::string& o : sweep.options) options += (options.empty() ? "" : " ") + o;
    m.options = {{"runs_file", absolutePath(record.runsFile)},
                 {"program", sweep.program},
                 {"inputs", absolutePath(sweep.inputsPath)},
                 {"output", absolutePath(sweep.outputPath)},
                 {"rule_text", sweep.ruleText},
                 {"options", options},
                 {"threads", static_cast<long long>(record.threads)}};
    m.arguments = record.arguments;
    // The threads entry among the options keeps the number as it was asked for, 0 included; here 0
    // is replaced by the count OpenMP would use.
    m.threads = record.threads > 0 ? record.threads : omp_get_max_threads();
    m.ranks = record.ranks;
    // The base inputs: the TOML file itself, and every input file as the
    // base makes it (the points' own manifests give their files').
    if (!fs::is_directory(sweep.inputsPath)) {
        // For a TOML file the directory recorded is the one holding it, and its own digest comes
        // first in the list. For an input directory the list starts empty and holds only the files
        // added below.
        m.inputDir = absolutePath(fs::path(sweep.inputsPath).parent_path().string());
        m.inputs = digestFiles(m.inputDir, {fs::path(sweep.inputsPath).filename().string()});
    } else {
        m.inputDir = absolutePath(sweep.inputsPath);
    }
    // The digest is taken over the bytes made from the matrix in memory, so it needs no file on
    // disk. That matters for a TOML base, whose matrices are not stored as files of their own.
    for (const inputs::InputFile& f : base.files)
        m.inputs.push_back({f.name, sha256Hex(matrixFileBytes(f.matrix.rows, f.matrix.cols, f.matrix.data.data()))});
    m.started = record.started;
    m.finished = utcTimestamp();
    m.exitStatus = failed > 0 ? 1 : 0;
    // The function keeps references to the sweep, the points and the moments, so the manifest must
    // be turned into JSON while all three still exist. writeSweepResults does so in the same
    // statement that builds it.
    m.extra = [&sweep, &points, &moments](JsonWriter& w) {
        w.key("parameters").beginArray();
        for (const SweptParameter& p : sweep.parameters) {
            w.beginObject().member("name", p.name).key("values").beginArray();
            for (double v : p.values) w.value(v);
            w.endArray().endObject();
        }
        w.endArray();
        w.key("points").beginArray();
        for (std::size_t k = 0; k < points.size(); ++k) {
            w.beginObject().member("run", points[k].number).member("directory", points[k].name);
            w.key("values").beginArray();
            for (double v : points[k].values) w.value(v);
            w.endArray();
            // Taken from the moments and not from the run's outcome, so a point whose moments
            // could not be computed is listed as failed here as well.
            w.member("exit_status", moments[k].status);
            if (moments[k].status == 0)
                w.key("message").null();
            else
                w.member("message", moments[k].message);
            w.endObject();
        }
        w.endArray();
    };
    return m;
}

// What a point's run owns in its two directories besides the inputs: the
// panels in iofiles, the text results (rule text too) and manifest in output.
std::vector<std::string> panelNames(const ModelDescription& model) {
    std::vector<std::string> panels;
    for (const auto& p : model.panels) panels.push_back(p.file);
    return panels;
}

std::vector<std::string> pointTextNames(const ModelDescription& model) {
    return withCallerFiles(textOutputNames(model, true, true));
}

// The least length is 6 because pointName writes at least three digits: run007 and run0012 match,
// run12 and run00a do not.
bool isPointName(const std::string& name) {
    return name.size() >= 6 && name.compare(0, 3, "run") == 0 &&
           std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A directory an earlier sweep made for a point: named as points are, a
// directory itself (never a link) holding nothing but its iofiles and output
// directories, and the manifest its run left there, if any, a sweep point's.
bool isPointDirectory(const fs::path& dir) {
    // Errors are collected in ec instead of thrown, so an entry that cannot be examined makes the
    // answer no. This decides which directories writeSweepResults clears, so each doubtful case
    // has to end in false.
    std::error_code ec;
    if (!isPointName(dir.filename().string()) || !fs::is_directory(fs::symlink_status(dir, ec))) return false;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if ((n != "iofiles" && n != "output") || !fs::is_directory(it->symlink_status(ec))) return false;
    }
    // A listing cut short by an error says nothing about the remaining entries, so the directory
    // is not taken for a point's.
    if (ec) return false;
    const fs::path manifest = dir / "output" / kManifestFile;
    if (!fs::exists(fs::symlink_status(manifest, ec))) return true;  // a point whose run failed
    try {
        // A manifest without a sweep_point member belongs to some other run, and one that cannot
        // be read proves nothing; in both cases the directory is left alone.
        return readJsonFile(manifest.string()).member("sweep_point") != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

// The earlier points' directories in the output that this sweep does not
// write, in name order.
std::vector<std::string> stalePointDirectories(const SweepSpec& sweep, const std::vector<SweepPoint>& points) {
    // After a sweep of 12 points, one of 8 finds run009 to run012 here. A change in the number of
    // digits counts too: run0001 from a sweep of 1000 points is stale once the names are run001
    // and so on.
    std::vector<std::string> stale;
    std::error_code ec;
    for (fs::directory_iterator it(sweep.outputPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool written =
            std::any_of(points.begin(), points.end(), [&](const SweepPoint& p) { return p.name == name; });
        if (!written && isPointDirectory(it->path())) stale.push_back(joinPath(sweep.outputPath, name));
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

// Every name a point of any program's sweep leaves in its iofiles and output.
std::pair<std::vector<std::string>, std::vector<std::string>> anyPointFiles() {
    // Joined over all known programs, because the earlier sweep in this output may have run
    // another program than the present one. Names that several programs share are kept once.
    std::vector<std::string> iofiles, output;
    const auto add = [](std::vector<std::string>& to, const std::vector<std::string>& names) {
        for (const std::string& n : names)
            if (std::find(to.begin(), to.end(), n) == to.end()) to.push_back(n);
    };
    for (const ModelDescription* model : knownModels()) {
        add(iofiles, inputFileNames(*model));
        add(iofiles, panelNames(*model));
        add(output, pointTextNames(*model));
    }
    return {iofiles, output};
}

// A point's directories are the sweep's own: a link planted at one would
// send the point's files to its target.
void refuseLinkedPoint(const SweepSpec& sweep, const SweepPoint& point) {
    // The point's directory is tested before the two inside it. symlink_status looks at the name
    // itself without following it, and a name that does not exist yet passes.
    const std::string dir = joinPath(sweep.outputPath, point.name);
    for (const std::string& d : {dir, joinPath(dir, "iofiles"), joinPath(dir, "output")}) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(d, ec)))
            throw FileError(d, "is a symbolic link; a sweep writes each point into a directory of its own, never "
                               "through a link");
    }
}

}  // namespace

std::vector<SweepPoint> sweepPoints(const SweepSpec& sweep) {
    // The product of the value counts. Without parameters it is 1, a single point with no values,
    // and a parameter with an empty list makes it 0.
    std::size_t count = 1;
    for (const SweptParameter& p : sweep.parameters) count *= p.values.size();
    std::vector<SweepPoint> points(count);
    for (std::size_t k = 0; k < count; ++k) {
        SweepPoint& point = points[k];
        point.number = static_cast<int>(k) + 1;
        point.name = pointName(point.number, count);
        point.values.resize(sweep.parameters.size());
        // The last parameter changes fastest.
        std::size_t rest = k;
        // Reads k as a number whose digits have the lists' lengths as bases, the last parameter
        // being the lowest digit. With lists of 2 and 3 values, k = 4 gives 4 % 3 = 1 for the
        // second parameter, then 4 / 3 = 1 and 1 % 2 = 1 for the first: the second value of both.
        for (std::size_t i = sweep.parameters.size(); i-- > 0;) {
            const std::size_t n = sweep.parameters[i].values.size();
            point.values[i] = sweep.parameters[i].values[rest % n];
            rest /= n;
        }
    }
    return points;
}

// Loads a directory or a TOML file into the same kind of set, so that later steps need not know
// which it was. The program must match the sweep's, since parameters are looked up in that
// program's description.
inputs::InputSet sweepBaseInputs(const SweepSpec& sweep) {
    std::error_code ec;
    if (fs::is_directory(sweep.inputsPath, ec)) {
        const std::string found = inputSetOwner(knownModels(), sweep.inputsPath).program;
        if (found != sweep.program)
            throw InputError("sweep: inputs " + sweep.inputsPath + " are " + found + "'s, the sweep runs " + sweep.program);
        inputs::InputSet set;
        set.program = sweep.program;
        for (const std::string& name : inputFileNames(modelDescription(sweep.program)))
            set.files.push_back({name, loadMatrix(joinPath(sweep.inputsPath, name))});
        return set;
    }
    inputs::InputSet set = inputs::readInputs(knownModels(), sweep.inputsPath);
    if (set.program != sweep.program)
        throw InputError("sweep: " + sweep.inputsPath + " names program " + set.program + ", the sweep runs " +
                         sweep.program);
    return set;
}

void prepareSweepOutput(const SweepSpec& sweep) {
    // What the sweep replaces: its tables and every point's directory.
    const fs::path out = fs::weakly_canonical(absolutePath(sweep.outputPath));
    // weakly_canonical follows links in the part that exists and accepts a rest that does not, so
    // the two paths can be compared before the output is made.
    const fs::path in = fs::weakly_canonical(absolutePath(sweep.inputsPath));
    const fs::path inside = in.lexically_relative(out);
    const std::vector<SweepPoint> points = sweepPoints(sweep);
    // A relative path starting with ".." lies outside the output. Otherwise its first component
    // decides: for an output /w/s, inputs in /w/s/run002/iofiles are refused if the grid has a
    // point run002, while /w/s/base passes. Inputs equal to the output give ".", which matches no
    // name.
    if (!inside.empty() && *inside.begin() != "..") {
        const std::string first = inside.begin()->string();
        bool replaced = std::find(kResultNames.begin(), kResultNames.end(), first) != kResultNames.end();
        for (const SweepPoint& p : points) replaced = replaced || p.name == first;
        if (replaced)
            throw InputError("sweep: inputs " + sweep.inputsPath + " lie inside " +
                             joinPath(sweep.outputPath, first) + ", which the sweep replaces; give inputs outside it");
    }
    // Created only after the inputs' place has been accepted, so that a sweep refused for it
    // leaves no new directory behind.
    createDirectories(sweep.outputPath);
    OutputStage probe;
    probe.addDirectory(sweep.outputPath, kResultNames);
    // All points are tested before the first run, so that a link at a late point is found before
    // hours of computing.
    for (const SweepPoint& p : points) refuseLinkedPoint(sweep, p);
}

std::unique_ptr<DirectoryClaim> claimSweepOutput(const SweepSpec& sweep) {
    // The claim comes before the clearing: if it cannot be had and throws, the tables in the
    // directory stay untouched. The caller owns the claim and decides how long it lives.
    auto claim = std::make_unique<DirectoryClaim>(sweep.outputPath);
    // An earlier sweep's tables go now: from the first point on they would
    // describe directories this sweep rewrites.
    OutputStage clear;
    clear.own(sweep.outputPath, kResultNames);
    clear.commit();
    return claim;
}

BatchRun pointRun(const SweepSpec& sweep, const SweepPoint& point) {
    BatchRun r;
    r.program = sweep.program;
    // The first pair of paths builds on the output as written in the file, the second on the
    // resolved one, which is the pair the file operations here use. For output sweep-beta and
    // point run002, iofiles is sweep-beta/run002/iofiles.
    r.iofiles = joinPath(joinPath(sweep.output, point.name), "iofiles");
    r.output = joinPath(joinPath(sweep.output, point.name), "output");
    r.iofilesPath = joinPath(joinPath(sweep.outputPath, point.name), "iofiles");
    r.outputPath = joinPath(joinPath(sweep.outputPath, point.name), "output");
    // Always given explicitly, so that a point does not depend on the program's own default; the
    // sweep's further options follow it.
    r.options.push_back(sweep.ruleText ? "--rule-text=yes" : "--rule-text=no");
    r.options.insert(r.options.end(), sweep.options.begin(), sweep.options.end());
    return r;
}

void writePointInputs(const SweepSpec& sweep, const inputs::InputSet& base, const SweepPoint& point) {
    // Works on a copy, because the base is shared by all points. All values are set in memory
    // before any directory is touched, so a parameter that cannot be placed leaves the point's
    // files as they were.
    inputs::InputSet set = base;
    for (std::size_t i = 0; i < sweep.parameters.size(); ++i) {
        const auto [file, element] = placeOf(sweep.program, sweep.parameters[i].name);
        bool done = false;
        for (inputs::InputFile& f : set.files) {
            if (f.name != file) continue;
            // The element counts from 0, so element 3 needs at least 4 values.
            if (f.matrix.data.size() <= element)
                throw InputError(file + " holds " + std::to_string(f.matrix.data.size()) + " values; " +
                                 sweep.parameters[i].name + " is element " + std::to_string(element));
            f.matrix.data[element] = point.values[i];
            done = true;
        }
        if (!done) throw InputError("the inputs hold no " + file + " for " + sweep.parameters[i].name);
    }
    const BatchRun run = pointRun(sweep, point);
    // Tested again although prepareSweepOutput did so at the start, since other points may have
    // run for a long time in between. It must come before the directories are created, which could
    // otherwise happen through a link.
    refuseLinkedPoint(sweep, point);
    createDirectories(run.iofilesPath);
    createDirectories(run.outputPath);
    // The new inputs replace the point's earlier run whole: its panels, text
    // results and manifest leave in the same commit, so a run refused now
    // leaves no other point's results beside these inputs.
    OutputStage stage;
    inputs::stageInputs(stage, set, run.iofilesPath);
    const ModelDescription& model = programEntry(sweep.program).description;
    stage.own(run.iofilesPath, panelNames(model));
    stage.own(run.outputPath, pointTextNames(model));
    stage.commit();
}

RunOutcome runPoint(const SweepSpec& sweep, const inputs::InputSet& base, const SweepPoint& point, int threads,
                    const std::function<void(JsonWriter&)>& recordExtra) {
    // Turns an exception while writing the inputs into an outcome with exit 2 and 0 seconds,
    // because a function handed to the scheduler must not throw. runProgram reports its own
    // failures the same way and needs no guard.
    try {
        writePointInputs(sweep, base, point);
    } catch (const std::exception& e) {
        RunOutcome out;
        out.exit = 2;
        out.message = e.what();
        return out;
    }
    return runProgram(pointRun(sweep, point), threads, recordExtra);
}

// outcomes[k] must belong to points[k], so both lists have the same length and order. Returns the
// number of failed points, counting those whose moments could not be computed.
int writeSweepResults(const SweepSpec& sweep, const inputs::InputSet& base, const std::vector<SweepPoint>& points,
                      const std::vector<ScheduledRun>& outcomes, const SweepRecord& record) {
    std::vector<SweepMoments> moments;
    int failed = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        // The panels are read for all points before anything is staged, so the old directories are
        // still untouched while the moments are computed.
        moments.push_back(pointMoments(sweep, points[k], outcomes[k].outcome));
        if (moments.back().status != 0) ++failed;
    }
    OutputStage stage;
    stage.addDirectory(sweep.outputPath, kResultNames);
    // An earlier, larger sweep's points leave with the tables that listed
    // them: their files in this commit, their emptied directories after it.
    const std::vector<std::string> stale = stalePointDirectories(sweep, points);
    // Only names a program's run is known to leave are handed to the stage, so a file the user
    // added to an old point's directory is not removed with them.
    const auto [iofilesNames, outputNames] = anyPointFiles();
    for (const std::string& dir : stale)
        for (const auto& [sub, names] : {std::pair{"iofiles", &iofilesNames}, std::pair{"output", &outputNames}})
            if (fs::is_directory(fs::symlink_status(joinPath(dir, sub)))) stage.own(joinPath(dir, sub), *names);
    writeTextFile(stage, sweep.outputPath, "moments.csv", momentsCsv(sweep, points, moments));
    writeTextFile(stage, sweep.outputPath, "points.csv", pointsCsv(sweep, points, outcomes));
    // The plot takes its label from the first parameter, so the sweep must have at least one.
    writeTextFile(stage, sweep.outputPath, "moments.svg",
                  sweepPlot(sweep.parameters.front().name, momentFiles(sweep.program).wealthName, points, moments));
    writeTextFile(stage, sweep.outputPath, kManifestFile,
                  manifestJson(sweepManifest(sweep, base, points, moments, record, failed)));
    // Tables, plot, manifest and the removal of stale files take effect together, after all the
    // contents have been composed; an exception before this line leaves the earlier state in
    // place.
    stage.commit();
    for (const std::string& dir : stale) {
        std::error_code ec;  // a directory still holding a file of the user's stays
        // The inner directories go before the outer one, as remove takes a directory only when it
        // is empty. If iofiles has to stay, the point's directory stays too, and the error is
        // ignored.
        fs::remove(joinPath(dir, "iofiles"), ec);
        fs::remove(joinPath(dir, "output"), ec);
        fs::remove(dir, ec);
    }
    return failed;
}

}  // namespace kestrune
