/*
 * Turns TOML text into a checked set of input matrices, and a directory or set of matrices back
 * into TOML text that keeps the exact values. parseInputs settles the program first, then reads
 * its parameter vectors, checks them together and takes from them the sizes that coefficient and
 * sample files are measured against, so that order has to stay. A Context goes through the checks:
 * it gives errors their file and key and collects warnings about unusual values that are kept. A
 * set is written through an OutputStage, whose commit puts the files in place.
 */
#include "formats/named_inputs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <functional>
#include <sstream>
#include <toml++/toml.h>

#include "base/errors.h"
#include "formats/output_stage.h"
#include "formats/regular_file.h"
#include "base/paths.h"
#include "formats/sample_shape.h"
#include "formats/whole_number.h"
#include "formats/csv_matrix.h"
#include "formats/toml_keys.h"

namespace kestrune::inputs {

namespace fs = std::filesystem;

namespace {

using Vector = InputFileDescription;

// Copying the bytes keeps a NaN's sign and payload, and avoids reading a double through a pointer
// to another type, which the language does not allow.
uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

double fromBits(uint64_t b) {
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

// The bits TOML's nan and -nan read back as.
uint64_t tomlNanBits(bool negative) {
    // The patterns are taken from the parser itself rather than assumed, and worked out once, on
    // the first call. tomlNumber compares against them to decide whether a plain nan would read
    // back unchanged.
    static const uint64_t plus = bitsOf(toml::parse("x = nan")["x"].value<double>().value());
    static const uint64_t minus = bitsOf(toml::parse("x = -nan")["x"].value<double>().value());
    return negative ? minus : plus;
}

std::string typeName(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::string: return "a string";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::array: return "an array";
        case toml::node_type::table: return "a table";
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return "a date or time";
        default: return "a number";
    }
}

// A number given as an integer, a float or the string of its bits.
std::optional<double> numberOf(const toml::node& n) {
    // An integer beyond 2^53 may be rounded here, as a double cannot hold each of them.
    if (auto v = n.as_integer()) return static_cast<double>(v->get());
    if (auto v = n.as_floating_point()) return v->get();
    if (auto s = n.as_string()) {
        const std::string& t = s->get();
        uint64_t bits = 0;
        // The string must be 0x and exactly 16 hexadecimal digits, the form tomlNumber writes:
        // "0x3ff0000000000000" gives 1.0. A shorter string is refused rather than padded with
        // zeros.
        if (t.size() == 18 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            // from_chars does not accept the 0x prefix, so it starts after it. It stops at the
            // first character that is no digit, hence the test that it reached the end.
            const auto r = std::from_chars(t.data() + 2, t.data() + t.size(), bits, 16);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return fromBits(bits);
        }
    }
    return std::nullopt;
}

std::string shown(double v) {
    // Messages name these in words, since tomlNumber may give a NaN as a quoted string of bits.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    return tomlNumber(v);
}

// Errors name the TOML file and the key (byName: a value given outside any
// file, the error InputError "<key> <reason>").
struct Context {
    std::string source;
    std::string baseDir;
    bool byName = false;
    // Mutable because the checks take the Context as const and still have to add to this list.
    mutable std::vector<std::string> warnings;  // values kept that the program reads otherwise
    // Being noreturn, it lets callers use a pointer or optional right after the test that failed
    // on its absence, with no else branch.
    [[noreturn]] void fail(const std::string& key, const std::string& reason) const {
        if (byName) throw InputError(key + " " + reason);
        throw FileError(source, key + ": " + reason);
    }
    // The first key of `t` not in `known`, refused by the one unknown-key message.
    void knownKeys(const toml::table& t, const std::string& prefix, const std::string& kind,
                   const std::vector<std::string>& known) const {
        const auto refusal = unknownKey(t, prefix, kind, known);
        if (!refusal) return;
        if (byName) throw InputError(*refusal);
        throw FileError(source, *refusal);
    }
    double number(const toml::node& n, const std::string& key) const {
        // A string that is not a valid bit pattern ends up here too, and is reported as "found a
        // string".
        const auto v = numberOf(n);
        if (!v) fail(key, "expected a number, found " + typeName(n));
        return *v;
    }
};

// What the comment of a whole number adds when the program reads it other
// than the usual way: a value stored off a whole number, one outside the
// values the model gives a meaning to. Empty for a usual value.
std::string unusualNote(const ElementDescription& e, double v, const char* readAs = "read as") {
    if (e.kind != ElementKind::whole && e.kind != ElementKind::wholeNonNegative) return "";
    const auto w = wholeNumber(v);
    if (!std::isfinite(v) || !w) return "";
    std::string note;
    // A stored 3.5 gives "; read as 3", while a stored 3 adds nothing.
    if (v != static_cast<double>(*w)) note += "; " + std::string(readAs) + " " + std::to_string(*w);
    // An element that sets no usual range keeps 0 to -1, which is empty, and so gets no note here.
    if (e.usualLow <= e.usualHigh && (*w < e.usualLow || *w > e.usualHigh)) {
        const std::string low = std::to_string(e.usualLow), high = std::to_string(e.usualHigh);
        // The largest int stands for no upper limit. So 0 up to that gives "0 or more", 0 to 1
        // gives "0 or 1" and 0 to 7 gives "0 to 7".
        const std::string usual = e.usualHigh == std::numeric_limits<int>::max() ? low + " or more"
                                  : e.usualHigh == e.usualLow + 1                ? low + " or " + high
                                                                                 : low + " to " + high;
        note += "; " + std::to_string(*w) + " is none of the usual values (" + usual +
                "): the program takes it as it is";
    }
    return note;
}

// What the program accepts of the element, and nothing more: a value it
// reads as it comes (a switch of 2, a whole number stored as 3.5) is kept.
void checkElement(const Context& c, const std::string& key, const ElementDescription& e, double v) {
    // The tests run from the loosest kind to the strictest, and each kind leaves once its own
    // demands are met. This one has to come first because an unread element may be NaN.
    if (e.kind == ElementKind::unread) return;
    if (!std::isfinite(v)) c.fail(key, "is " + shown(v) + "; the model reads it and needs a finite number");
    if (e.kind == ElementKind::finite) return;
    const auto w = wholeNumber(v);
    if (!w) c.fail(key, "is " + shown(v) + ", not a whole number an int can hold");
    // The sign is tested on the whole number the program reads, not on the stored value.
    if (e.kind == ElementKind::wholeNonNegative && *w < 0) c.fail(key, "is " + shown(v) + "; it must be 0 or more");
    // By now the value is accepted, so the note becomes a warning and not an error. A switch of 2
    // with usual values 0 and 1 is kept and reported this way.
    if (std::string note = unusualNote(e, v, "the program reads it as"); !note.empty())
        c.warnings.push_back((c.byName ? key : c.source + ": " + key) + ": is " + shown(v) + note);
}

// A matrix written inline: numbers (a column) or arrays of numbers (rows).
Matrix inlineMatrix(const Context& c, const toml::array& a, const std::string& key) {
    // The first element decides the form, and any later element of the other form is refused.
    // Numbers make one column; [[1, 2], [3, 4], [5, 6]] makes 3 x 2 with the data 1 to 6 row by
    // row.
    Matrix m;
    m.cols = 1;
    // front() below needs an element. An empty array is no error here: checkCount decides later
    // whether no values are enough.
    if (a.empty()) return m;
    if (!a.front().is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].is_array()) c.fail(key, "mixes numbers and rows (element " + std::to_string(i) + ")");
            m.data.push_back(c.number(a[i], key + "[" + std::to_string(i) + "]"));
        }
        m.rows = static_cast<int32_t>(m.data.size());
        return m;
    }
    m.rows = static_cast<int32_t>(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const toml::array* row = a[i].as_array();
        if (!row) c.fail(key, "mixes rows and numbers (element " + std::to_string(i) + ")");
        if (i == 0) m.cols = static_cast<int32_t>(row->size());
        // Row 0 sets the width, so it cannot differ from it, but an empty row 0 still has to be
        // refused; that is what the first test adds.
        if (row->empty() || static_cast<int32_t>(row->size()) != m.cols)
            c.fail(key, "row " + std::to_string(i) + " has " + std::to_string(row->size()) + " values, row 0 has " +
                            std::to_string(m.cols) + "; a matrix needs rows of one length");
        for (std::size_t j = 0; j < row->size(); ++j)
            m.data.push_back(c.number((*row)[j], key + "[" + std::to_string(i) + "][" + std::to_string(j) + "]"));
    }
    return m;
}

// A coefficient or sample file: a path (.fmt or .csv) or an inline array.
Matrix matrixOf(const Context& c, const toml::node& n, const std::string& key) {
    if (const toml::array* a = n.as_array()) return inlineMatrix(c, *a, key);
    const auto* s = n.as_string();
    if (!s) c.fail(key, "expected a path to a .fmt or .csv file or an array of numbers, found " + typeName(n));
    fs::path p(s->get());
    // Relative paths start from baseDir, which for a file read by readInputs is the TOML file's
    // own directory, not the current one.
    if (p.is_relative()) p = fs::path(c.baseDir) / p;
    const std::string ext = p.extension().string();
    // A FileError from the loader names the matrix file alone. Passing its text through fail adds
    // the TOML file and the key that led there.
    try {
        if (ext == ".fmt") return loadMatrix(p.string());
        if (ext == ".csv") return readCsvMatrix(p.string());
    } catch (const FileError& e) {
        c.fail(key, e.what());
    }
    // Also reached by .FMT or .CSV, as the extensions are compared with their case.
    c.fail(key, "\"" + s->get() + "\" is neither a .fmt nor a .csv file");
}

std::string shapeText(const Matrix& m) {
    return std::to_string(m.rows) + " x " + std::to_string(m.cols) + " = " + std::to_string(m.data.size()) +
           " values";
}

constexpr long long kProfileTerms = 132;  // the terms of one profile: 33 periods x 2 sexes x 2 health states

// parseInputs fills these from the parameter vectors before the first checkCount; left at zero,
// the length rules that use them would ask for too little.
struct Sizes {
    long long periods = 0, numSim = 0, numSimPeriods = 0;
};

// At least the values the program reads (it ignores any after them, as it
// ignores a panel's shape).
void checkCount(const Context& c, const InputFileDescription& f, const Matrix& m, const std::string& key,
                const Sizes& z) {
    const long long n = static_cast<long long>(m.data.size());
    const long long need = requiredValues(f, z.periods, z.numSim, z.numSimPeriods);
    // Only too few values are refused. With numSimPeriods = 2 and numSim = 10 a panel needs 30
    // values, so 3 x 10, 30 x 1 and a column of 31 all pass.
    if (n >= need) return;
    // No case needs a break, because each one ends in fail, which does not return. The cases
    // differ in how the message explains the number needed.
    switch (f.length) {
        case InputLength::elements:
        case InputLength::fixed:
        case InputLength::periods4Plus:
            c.fail(key, "holds " + shapeText(m) + "; the model reads " + std::to_string(need) +
                            (f.length == InputLength::periods4Plus ? " (4 x numPeriods + 132)" : ""));
        case InputLength::people:
            c.fail(key,
                   "holds " + shapeText(m) + "; it needs one per individual, numSim = " + std::to_string(z.numSim));
        case InputLength::rows:
            c.fail(key, "holds " + shapeText(m) + "; it needs one per period, numSimPeriods + 1 = " +
                            std::to_string(z.numSimPeriods + 1));
        case InputLength::panel:
            c.fail(key, "holds " + shapeText(m) + "; a panel is numSimPeriods + 1 = " +
                            std::to_string(z.numSimPeriods + 1) + " rows of numSim = " + std::to_string(z.numSim) +
                            " individuals (or one column of all of them)");
    }
}

// The values of a coefficient file that the model reads, each a finite
// number: all `count` of a fixed file; of a 4 T + 132 file the first 132 (the
// mean's terms) and the 132 from 4 T on (the variance's terms).
void checkFinite(const Context& c, const InputFileDescription& f, const Matrix& m, const std::string& key,
                 const Sizes& z) {
    // The index into the data is not checked here, so checkCount must have accepted the matrix
    // first.
    auto range = [&](long long first, long long count) {
        for (long long k = first; k < first + count; ++k) {
            const double v = m.data[static_cast<std::size_t>(k)];
            if (!std::isfinite(v))
                c.fail(key, "value " + std::to_string(k) + " is " + shown(v) +
                                "; the model reads it and needs a finite number");
        }
    };
    if (f.length == InputLength::fixed) range(0, f.count);
    if (f.length == InputLength::periods4Plus) {
        range(0, kProfileTerms);
        // With 40 periods the two ranges are 0 to 131 and 160 to 291; values 132 to 159 are not
        // read, so a NaN there is let through. With fewer than 33 periods the ranges overlap and
        // some values are tested twice, which does no harm.
        range(4 * z.periods, kProfileTerms);
    }
}

std::string stem(const InputFileDescription& f) { return std::string(stemOf(f.file)); }

// The files of a group, in reading order.
std::vector<const InputFileDescription*> filesOf(const ModelDescription& model, InputGroup group) {
    std::vector<const InputFileDescription*> files;
    for (const InputFileDescription& f : model.inputs)
        if (f.group == group) files.push_back(&f);
    return files;
}

// One parameter vector from its table.
Matrix vectorOf(const Context& c, const toml::table& root, const Vector& vector) {
    // Values are stored in the description's order, whatever order the TOML table has, so that an
    // element's index in the description is its index in the data. Values under extra follow the
    // named ones and move none of them.
    const std::string stemText = stem(vector);
    const toml::node* node = root.get(stemText);
    if (!node) c.fail(stemText, std::string("missing (the table of ") + vector.file + ")");
    const toml::table* t = node->as_table();
    if (!t) c.fail(stemText, "expected a table, found " + typeName(*node));
    std::vector<std::string> known;
    for (const ElementDescription& e : vector.elements) known.push_back(e.key);
    known.insert(known.end(), {"extra", "shape"});
    c.knownKeys(*t, stemText + ".", "[" + stemText + "]", known);
    Matrix m;
    for (const ElementDescription& e : vector.elements) {
        const std::string key = stemText + "." + e.key;
        const toml::node* n = t->get(e.key);
        // An unread element may be left out and is stored as 0, which keeps the elements after it
        // in their places. If it is given, it must still be a number.
        if (!n && e.kind != ElementKind::unread) c.fail(key, "missing");
        const double value = n ? c.number(*n, key) : 0.0;
        checkElement(c, key, e, value);
        m.data.push_back(value);
    }
    // These values must be numbers but pass no element check, so NaN and infinity are kept.
    if (const toml::node* extra = t->get("extra")) {
        const toml::array* a = extra->as_array();
        if (!a) c.fail(stemText + ".extra", "expected an array of numbers, found " + typeName(*extra));
        for (std::size_t i = 0; i < a->size(); ++i)
            m.data.push_back(c.number((*a)[i], stemText + ".extra[" + std::to_string(i) + "]"));
    }
    // A vector is one column unless shape says otherwise. The shape changes the two dimensions and
    // leaves the data alone.
    m.rows = static_cast<int32_t>(m.data.size());
    m.cols = 1;
    if (const toml::node* shape = t->get("shape")) {
        const std::string key = stemText + ".shape";
        const toml::array* a = shape->as_array();
        // Both must be TOML integers; 3.0 is refused.
        if (!a || a->size() != 2 || !(*a)[0].is_integer() || !(*a)[1].is_integer())
            c.fail(key, "expected [rows, columns]");
        const long long r = (*a)[0].as_integer()->get(), cols = (*a)[1].as_integer()->get();
        // Six values fit [2, 3] or [6, 1], but not [2, 2].
        if (r < 0 || cols < 0 || r * cols != static_cast<long long>(m.data.size()))
            c.fail(key, "[" + std::to_string(r) + ", " + std::to_string(cols) + "] does not hold the " +
                            std::to_string(m.data.size()) + " values");
        m.rows = static_cast<int32_t>(r);
        m.cols = static_cast<int32_t>(cols);
    }
    return m;
}

// The index is not checked; vectorOf guarantees at least one value per described element.
double elementValue(const InputSet& set, const std::string& file, std::size_t k) {
    return fileOf(set, file).data[k];
}

// The program's parameter domains over the whole set (a shock parameter
// checked with its switch), refused under the element's key.
void checkDomains(const Context& c, const ModelDescription& model, const InputSet& set) {
    // The lookup refers to the set passed in and serves during this call. It answers nullptr for a
    // file not in the set, which at this stage holds the parameter vectors alone.
    const VectorOf vectors = [&](std::string_view file) -> const Matrix* {
        for (const auto& f : set.files)
            if (f.name == file) return &f.matrix;
        return nullptr;
    };
    if (const auto refusal = model.domainRefusal(vectors)) c.fail(refusal->key, refusal->reason);
}

void checkKeys(const Context& c, const toml::table& t, const std::string& table,
               const std::vector<const InputFileDescription*>& files) {
    std::vector<std::string> known;
    for (const InputFileDescription* f : files) known.emplace_back(stemOf(f->file));
    c.knownKeys(t, table + ".", "[" + table + "]", known);
}

// The reference points into root, which must outlive it. The table has to be there even if it
// would list no files.
const toml::table& subTable(const Context& c, const toml::table& root, const char* name) {
    const toml::node* n = root.get(name);
    if (!n) c.fail(name, "missing (a table of files)");
    if (!n->is_table()) c.fail(name, "expected a table, found " + typeName(*n));
    return *n->as_table();
}

}  // namespace

// Throws on the first fault found, so a returned set has passed each check made here. With
// loadSample false the sample files must still be named, but they are neither opened nor counted,
// and the set comes back without them.
InputSet parseInputs(ModelList models, std::string_view text, const std::string& source, const std::string& baseDir,
                     bool loadSample) {
    const Context c{source, baseDir, false, {}};
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        // A syntax error belongs to no key, so it is thrown directly with its position instead of
        // through fail.
        throw FileError(source, "line " + std::to_string(where.line) + ", column " + std::to_string(where.column) +
                                    ": " + std::string(e.description()));
    }
    const toml::node* prog = root.get("program");
    // The message names the first two models, so the list must hold at least two.
    if (!prog)
        c.fail("program", std::string("missing (\"") + models[0]->program + "\" or \"" + models[1]->program + "\")");
    if (!prog->is_string()) c.fail("program", "expected a string, found " + typeName(*prog));
    const std::string& name = prog->as_string()->get();
    const ModelDescription* model = nullptr;
    for (const ModelDescription* m : models)
        if (name == m->program) model = m;
    if (!model) c.fail("program", "\"" + name + "\" is " + neitherProgram(models));
    const std::vector<const InputFileDescription*> vectors = filesOf(*model, InputGroup::vector),
                                                   coefficientFiles = filesOf(*model, InputGroup::coefficients),
                                                   sampleFiles = filesOf(*model, InputGroup::sample);
    // Which tables are allowed depends on the program, so unknown keys can be looked for only
    // after it is known.
    std::vector<std::string> known{"program"};
    for (const InputFileDescription* v : vectors) known.emplace_back(stemOf(v->file));
    known.insert(known.end(), {"coefficients", "sample"});
    c.knownKeys(root, "", "a named-inputs file", known);

    InputSet set{model->program, {}, {}};
    for (const InputFileDescription* v : vectors) set.files.push_back({v->file, vectorOf(c, root, *v)});
    // Has to wait until all vectors are in the set, because a rule may compare elements of
    // different vectors.
    checkDomains(c, *model, set);
    // The sizes the lengths depend on; whole numbers by now.
    const ElementPlace periods = findElement(*model, "numPeriods");
    Sizes z;
    // The description has to list numPeriods, as the place found is used directly. Its index
    // counts within its own vector, so the value is read from that vector's matrix.
    z.periods = storedInt(elementValue(set, periods.file->file, static_cast<std::size_t>(periods.index)));
    const InputFileDescription& sizeFile = sampleShapeFile(*model);
    SampleShape shape;
    // sampleShapeFault reports a fault or leaves the sizes in shape, which is read only when there
    // is none.
    if (const std::optional<std::string> fault = sampleShapeFault(*model, fileOf(set, sizeFile.file), shape))
        c.fail(stem(sizeFile), *fault);
    z.numSim = shape.numSim;
    z.numSimPeriods = shape.numSimPeriods;

    const toml::table& coefficients = subTable(c, root, "coefficients");
    checkKeys(c, coefficients, "coefficients", coefficientFiles);
    for (const InputFileDescription* f : coefficientFiles) {
        const std::string key = "coefficients." + stem(*f);
        const toml::node* n = coefficients.get(stem(*f));
        if (!n) c.fail(key, "missing");
        Matrix m = matrixOf(c, *n, key);
        // The count comes first: checkFinite indexes the data on the strength of it.
        checkCount(c, *f, m, key, z);
        checkFinite(c, *f, m, key, z);
        set.files.push_back({f->file, std::move(m)});
    }
    const toml::table& sample = subTable(c, root, "sample");
    checkKeys(c, sample, "sample", sampleFiles);
    for (const InputFileDescription* f : sampleFiles) {
        const std::string key = "sample." + stem(*f);
        const toml::node* n = sample.get(stem(*f));
        if (!n) c.fail(key, "missing");
        // Tested before the loadSample exit, so a key of the wrong type is refused even when the
        // files are not loaded.
        if (!n->is_string() && !n->is_array())
            c.fail(key, "expected a path to a .fmt or .csv file or an array of numbers, found " + typeName(*n));
        if (!loadSample) continue;
        Matrix m = matrixOf(c, *n, key);
        checkCount(c, *f, m, key, z);
        // Sample values get no finite test, unlike the coefficients above.
        set.files.push_back({f->file, std::move(m)});
    }
    // The list is mutable, so it is really moved out although c is const.
    set.warnings = std::move(c.warnings);
    return set;
}

InputSet readInputs(ModelList models, const std::string& tomlPath) {
    const std::string text = readRegularFile(tomlPath, "TOML file", kMaxTomlBytes);
    // For runs/a.toml the base is runs; for a bare a.toml the parent path is empty and the current
    // directory is meant.
    const fs::path base = fs::path(tomlPath).parent_path();
    return parseInputs(models, text, tomlPath, base.empty() ? "." : base.string());
}

// Builds the vectors and coefficients for a sample whose size the caller decides. The result holds
// no sample matrices, so fileOf throws for those names. Relative coefficient paths start from the
// current directory.
InputSet modelInputs(ModelList models, std::string_view text, const std::string& source, int numSim,
                     int numSimPeriods) {
    InputSet set = parseInputs(models, text, source, ".", false);
    for (const ModelDescription* m : models)
        if (set.program == m->program)
            for (InputFile& f : set.files)
                if (f.name == sampleShapeFile(*m).file) {
                    // Overwritten after parsing, so the checks above saw the sizes in the text,
                    // and the new ones are stored as given. Both elements must belong to the
                    // sample shape file, since their indexes are applied to its matrix.
                    f.matrix.data[static_cast<std::size_t>(findElement(*m, "numSim").index)] = numSim;
                    f.matrix.data[static_cast<std::size_t>(findElement(*m, "numSimPeriods").index)] = numSimPeriods;
                }
    return set;
}

// Checks one value by its element's kind alone; the domain rules, which need whole vectors, are
// not run. An unknown program or name is passed over silently, and warnings are lost with the
// local Context. Faults come as InputError, because the Context is set to byName.
void checkParameterElement(ModelList models, const std::string& program, const std::string& name, double value) {
    const Context c{program, ".", true, {}};
    for (const ModelDescription* m : models)
        if (program == m->program)
            if (const ElementPlace p = findElement(*m, name); p.element) checkElement(c, name, *p.element, value);
}

// The name is the full file name with .fmt, not the stem. The reference points into the set, and
// adding a file to the set may invalidate it.
const Matrix& fileOf(const InputSet& set, const std::string& name) {
    for (const InputFile& f : set.files)
        if (f.name == name) return f.matrix;
    throw InputError("the input set has no " + name);
}

// The directory and its file names are given to the stage before the first matrix is saved.
// Nothing is in place until the caller commits, so several sets can share a stage.
void stageInputs(OutputStage& stage, const InputSet& set, const std::string& dir) {
    std::vector<std::string> names;
    for (const InputFile& f : set.files) names.push_back(f.name);
    stage.addDirectory(dir, names);
    for (const InputFile& f : set.files) saveMatrix(stage, dir, f.name, f.matrix.rows, f.matrix.cols, f.matrix.data.data());
}

void writeInputs(const InputSet& set, const std::string& dir) {
    // The directory is made before anything is staged. If a matrix cannot be saved, the exception
    // leaves before commit and no file is put in place.
    createDirectories(dir);
    OutputStage stage;
    stageInputs(stage, set, dir);
    stage.commit();
}

// Writes a number so that numberOf gives back the same bits. The special cases must come before
// the whole-number test, whose cast to long long is undefined for NaN and infinity.
std::string tomlNumber(double v) {
    if (std::isnan(v)) {
        const bool negative = std::signbit(v);
        // A NaN with other bits would lose them as plain nan, so it is written as a quoted bit
        // pattern instead.
        if (bitsOf(v) == tomlNanBits(negative)) return negative ? "-nan" : "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "\"0x%016llx\"", static_cast<unsigned long long>(bitsOf(v)));
        return buf;
    }
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Negative zero needs its own form, as the integer below would drop its sign.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0";
    // The bound is 2^53: below it the conversion to an integer and back is exact, so 3.0 can be
    // written as 3.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) return std::to_string(static_cast<long long>(v));
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double:
    // 0.1 stays 0.1.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Large whole numbers can come out as bare digits. 2^53 gives 9007199254740992, and the added
    // .0 keeps TOML from reading it as an integer.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

namespace {

std::string tomlString(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Writes the two forms inlineMatrix reads: a flat list, six to a line, for one column, and a list
// of rows otherwise. A 1 x 3 matrix becomes one row, so its shape survives. TOML allows the comma
// after the last element.
std::string inlineText(const Matrix& m) {
    std::string out = "[";
    if (m.cols == 1) {
        for (std::size_t i = 0; i < m.data.size(); ++i)
            out += (i % 6 == 0 ? "\n  " : " ") + tomlNumber(m.data[i]) + ",";
        return out + (m.data.empty() ? "]" : "\n]");
    }
    for (int32_t i = 0; i < m.rows; ++i) {
        out += "\n  [";
        for (int32_t j = 0; j < m.cols; ++j)
            out += (j ? ", " : "") + tomlNumber(m.data[static_cast<std::size_t>(i) * m.cols + j]);
        out += "],";
    }
    return out + "\n]";
}

// Text longer than the width is left whole, since cutting it would damage a value or path.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

namespace {

// The TOML text of `model`'s inputs: each parameter vector's elements from
// vectorOf, each coefficient and sample file as fileText gives it (a path or
// an inline array, as TOML).
std::string describeText(const ModelDescription& model,
                         const std::function<Matrix(const InputFileDescription&)>& vectorOf,
                         const std::function<std::string(const InputFileDescription&)>& fileText) {
    // The result is meant to be read by parseInputs again, so the table and key names must match
    // what it accepts. The parameter vectorOf hides the function of that name above. It must
    // return at least one value per element, which namedVector checks.
    std::ostringstream out;
    out << "# The inputs of " << model.program << ", one key per element of every parameter vector.\n"
        << "# kestrune-inputs make THIS.toml DIR writes the input directory. Files are given by path\n"
        << "# (.fmt or .csv, relative to this file) or inline as arrays (a column, or a list of rows).\n"
        << "program = \"" << model.program << "\"\n";
    for (const InputFileDescription* v : filesOf(model, InputGroup::vector)) {
        const Matrix m = vectorOf(*v);
        out << "\n[" << stem(*v) << "]  # " << v->comment << "\n";
        for (std::size_t k = 0; k < v->elements.size(); ++k) {
            const ElementDescription& e = v->elements[k];
            // Unread elements are written too, so that their stored values are not lost. The note
            // after the comment points out a value the program reads in an unusual way.
            out << padded(std::string(e.key) + " = " + tomlNumber(m.data[k]), 32) << "# " << e.comment
                << unusualNote(e, m.data[k]) << "\n";
        }
        if (m.data.size() > v->elements.size()) {
            out << "extra = [";
            for (std::size_t k = v->elements.size(); k < m.data.size(); ++k)
                out << (k > v->elements.size() ? ", " : "") << tomlNumber(m.data[k]);
            out << "]  # values after the named ones\n";
        }
        // Left out for one column, which is what the reader assumes. A vector stored as 1 x 6 gets
        // shape = [1, 6] so that its file can be rebuilt with the same dimensions.
        if (m.cols != 1) out << "shape = [" << m.rows << ", " << m.cols << "]\n";
    }
    out << "\n[coefficients]  # profile coefficients; sex 0 = man, health 0 and 1 as in the sample\n";
    // The comment stands on a line of its own because an inline array may run over many lines.
    for (const InputFileDescription* f : filesOf(model, InputGroup::coefficients))
        out << "# " << f->comment << "\n" << stem(*f) << " = " << fileText(*f) << "\n";
    out << "\n[sample]  # simulation inputs: per individual, or panels of periods x individuals\n";
    for (const InputFileDescription* f : filesOf(model, InputGroup::sample))
        out << padded(stem(*f) + " = " + fileText(*f), 40) << "# " << f->comment << "\n";
    return out.str();
}

// Refuses a vector too short for describeText to index by element; `path` serves the message
// alone. More values than names are fine and end up under extra.
Matrix namedVector(const Matrix& m, const InputFileDescription& v, const std::string& path) {
    if (m.data.size() < v.elements.size())
        throw FileError(path, "holds " + std::to_string(m.data.size()) + " values, " +
                                  std::to_string(v.elements.size()) + " are named");
    return m;
}

}  // namespace

std::string describeInputs(ModelList models, const std::string& dir, const DescribeOptions& options) {
    const ModelDescription& model = inputSetOwner(models, dir);
    auto pathText = [&](const InputFileDescription& f) {
        const fs::path p = fs::absolute(fs::path(dir) / f.file).lexically_normal();
        if (options.relativeTo.empty()) return tomlString(p.string());
        // lexically_relative compares the paths as text, so both are first made absolute and
        // normalised. /data/in/a.fmt seen from /data/toml becomes ../in/a.fmt. Symbolic links are
        // not followed.
        return tomlString(p.lexically_relative(fs::absolute(options.relativeTo).lexically_normal()).string());
    };
    return describeText(
        model,
        [&](const InputFileDescription& v) {
            const std::string path = joinPath(dir, v.file);
            return namedVector(loadMatrix(path), v, path);
        },
        [&](const InputFileDescription& f) {
            // Sample files are given by path even with this option, which covers the coefficients
            // alone.
            if (options.inlineCoefficients && f.group == InputGroup::coefficients)
                return inlineText(loadMatrix(joinPath(dir, f.file)));
            return pathText(f);
        });
}

// Works from matrices in memory, so no file is opened. For each coefficient and sample file,
// pathOf gives the path to write, or an empty string to have the matrix written inline.
std::string describeInputSet(ModelList models, const InputSet& set,
                             const std::function<std::string(const InputFileDescription&)>& pathOf) {
    const ModelDescription* model = nullptr;
    for (const ModelDescription* m : models)
        if (m->program == set.program) model = m;
    // Program names are compared exactly, and a set naming none of the models cannot be described.
    if (!model) throw InputError("no model is called \"" + set.program + "\"");
    return describeText(
        *model, [&](const InputFileDescription& v) { return namedVector(fileOf(set, v.file), v, v.file); },
        [&](const InputFileDescription& f) {
            const std::string path = pathOf(f);
            // Inline text needs the matrix in the set. For a set parsed without its sample, pathOf
            // must therefore give paths for the sample files, or fileOf throws.
            return path.empty() ? inlineText(fileOf(set, f.file)) : tomlString(path);
        });
}

}  // namespace kestrune::inputs
