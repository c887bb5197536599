#include "formats/named_inputs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <toml++/toml.h>

#include "base/errors.h"
#include "formats/output_stage.h"
#include "driver/parameter_domain.h"
#include "formats/regular_file.h"
#include "base/paths.h"
#include "formats/csv_matrix.h"
#include "formats/input_layout.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune45/parameter_domains.h"

namespace kestrune::inputs {

namespace fs = std::filesystem;

namespace {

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
    if (auto v = n.as_integer()) return static_cast<double>(v->get());
    if (auto v = n.as_floating_point()) return v->get();
    if (auto s = n.as_string()) {
        const std::string& t = s->get();
        uint64_t bits = 0;
        if (t.size() == 18 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            const auto r = std::from_chars(t.data() + 2, t.data() + t.size(), bits, 16);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return fromBits(bits);
        }
    }
    return std::nullopt;
}

std::string shown(double v) {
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
    [[noreturn]] void fail(const std::string& key, const std::string& reason) const {
        if (byName) throw InputError(key + " " + reason);
        throw FileError(source, key + ": " + reason);
    }
    double number(const toml::node& n, const std::string& key) const {
        const auto v = numberOf(n);
        if (!v) fail(key, "expected a number, found " + typeName(n));
        return *v;
    }
};

constexpr double kWholeTolerance = 0.0001;

// The whole number a stored double stands for, when an int holds it.
std::optional<long long> wholeOf(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double w = std::floor(v + 0.0001);
    if (w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<long long>(w);
}

void checkElement(const Context& c, const std::string& key, const Element& e, double v) {
    if (e.kind == Kind::Unread) return;
    if (!std::isfinite(v)) c.fail(key, "is " + shown(v) + "; the model reads it and needs a finite number");
    if (e.kind == Kind::Real) return;
    const auto w = wholeOf(v);
    if (!w) c.fail(key, "is " + shown(v) + ", not a whole number an int can hold");
    // The programs read floor(v + 0.0001): a value within 0.0001 of a whole
    // number is that number, anything further off is a mistake.
    if (v - static_cast<double>(*w) > kWholeTolerance)
        c.fail(key, "is " + shown(v) + ", not a whole number (the programs would read it as " +
                        std::to_string(*w) + ")");
    if (e.kind == Kind::Whole && *w < 0) c.fail(key, "is " + shown(v) + "; it must be 0 or more");
    if (e.kind != Kind::Switch) return;
    if (e.allowed.empty()) {
        if (*w < 0) c.fail(key, "is " + shown(v) + "; " + e.key + " takes a whole number 0 or more");
        return;
    }
    for (int a : e.allowed)
        if (*w == a) return;
    std::string values;
    for (std::size_t i = 0; i < e.allowed.size(); ++i)
        values += (i == 0 ? "" : i + 1 == e.allowed.size() ? " or " : ", ") + std::to_string(e.allowed[i]);
    c.fail(key, "is " + shown(v) + "; " + e.key + " takes " + values);
}

// A matrix written inline: numbers (a column) or arrays of numbers (rows).
Matrix inlineMatrix(const Context& c, const toml::array& a, const std::string& key) {
    Matrix m;
    m.cols = 1;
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
    if (p.is_relative()) p = fs::path(c.baseDir) / p;
    const std::string ext = p.extension().string();
    try {
        if (ext == ".fmt") return loadMatrix(p.string());
        if (ext == ".csv") return readCsvMatrix(p.string());
    } catch (const FileError& e) {
        c.fail(key, e.what());
    }
    c.fail(key, "\"" + s->get() + "\" is neither a .fmt nor a .csv file");
}

std::string shapeText(const Matrix& m) {
    return std::to_string(m.rows) + " x " + std::to_string(m.cols) + " = " + std::to_string(m.data.size()) +
           " values";
}

constexpr long long kProfileTerms = 132;  // the terms of one profile: 33 periods x 2 sexes x 2 health states

struct Sizes {
    long long periods = 0, numSim = 0, numSimPeriods = 0;
};

void checkCount(const Context& c, const FileSpec& f, const Matrix& m, const std::string& key, const Sizes& z) {
    const long long n = static_cast<long long>(m.data.size());
    switch (f.count) {
        case Count::Fixed:
        case Count::Periods4Plus: {
            const long long need = f.count == Count::Fixed ? f.fixed : 4 * z.periods + kProfileTerms;
            if (n < need)
                c.fail(key, "holds " + shapeText(m) + "; the model reads " + std::to_string(need) +
                                (f.count == Count::Fixed ? "" : " (4 x numPeriods + 132)"));
            return;
        }
        case Count::People:
            if (n != z.numSim)
                c.fail(key, "holds " + shapeText(m) + "; it needs one per individual, numSim = " +
                                std::to_string(z.numSim));
            return;
        case Count::Rows:
            if (n != z.numSimPeriods + 1)
                c.fail(key, "holds " + shapeText(m) + "; it needs one per period, numSimPeriods + 1 = " +
                                std::to_string(z.numSimPeriods + 1));
            return;
        case Count::Panel: {
            const bool column = m.cols == 1 && n == (z.numSimPeriods + 1) * z.numSim;
            const bool table = m.rows == z.numSimPeriods + 1 && m.cols == z.numSim;
            if (!column && !table)
                c.fail(key, "holds " + shapeText(m) + "; a panel is numSimPeriods + 1 = " +
                                std::to_string(z.numSimPeriods + 1) + " rows of numSim = " + std::to_string(z.numSim) +
                                " individuals (or one column of all of them)");
            return;
        }
    }
}

// The values of a coefficient file that the model reads, each a finite
// number: all `fixed` of a Fixed file; of a 4 T + 132 file the first 132 (the
// mean's terms) and the 132 from 4 T on (the variance's terms).
void checkFinite(const Context& c, const FileSpec& f, const Matrix& m, const std::string& key, const Sizes& z) {
    auto range = [&](long long first, long long count) {
        for (long long k = first; k < first + count; ++k) {
            const double v = m.data[static_cast<std::size_t>(k)];
            if (!std::isfinite(v))
                c.fail(key, "value " + std::to_string(k) + " is " + shown(v) +
                                "; the model reads it and needs a finite number");
        }
    };
    if (f.count == Count::Fixed) range(0, f.fixed);
    if (f.count == Count::Periods4Plus) {
        range(0, kProfileTerms);
        range(4 * z.periods, kProfileTerms);
    }
}

// One parameter vector from its table.
Matrix vectorOf(const Context& c, const toml::table& root, const VectorSpec& v) {
    const toml::node* node = root.get(v.stem);
    if (!node) c.fail(v.stem, std::string("missing (the table of ") + v.stem + ".fmt)");
    const toml::table* t = node->as_table();
    if (!t) c.fail(v.stem, "expected a table, found " + typeName(*node));
    for (const auto& [k, value] : *t) {
        const std::string key(k.str());
        bool known = key == "extra" || key == "shape";
        for (const Element& e : v.elements) known = known || key == e.key;
        if (!known) c.fail(std::string(v.stem) + "." + key, "unknown key");
    }
    Matrix m;
    for (const Element& e : v.elements) {
        const std::string key = std::string(v.stem) + "." + e.key;
        const toml::node* n = t->get(e.key);
        if (!n && e.kind != Kind::Unread) c.fail(key, "missing");
        const double value = n ? c.number(*n, key) : 0.0;
        checkElement(c, key, e, value);
        m.data.push_back(value);
    }
    if (const toml::node* extra = t->get("extra")) {
        const toml::array* a = extra->as_array();
        if (!a) c.fail(std::string(v.stem) + ".extra", "expected an array of numbers, found " + typeName(*extra));
        for (std::size_t i = 0; i < a->size(); ++i)
            m.data.push_back(c.number((*a)[i], std::string(v.stem) + ".extra[" + std::to_string(i) + "]"));
    }
    m.rows = static_cast<int32_t>(m.data.size());
    m.cols = 1;
    if (const toml::node* shape = t->get("shape")) {
        const std::string key = std::string(v.stem) + ".shape";
        const toml::array* a = shape->as_array();
        if (!a || a->size() != 2 || !(*a)[0].is_integer() || !(*a)[1].is_integer())
            c.fail(key, "expected [rows, columns]");
        const long long r = (*a)[0].as_integer()->get(), cols = (*a)[1].as_integer()->get();
        if (r < 0 || cols < 0 || r * cols != static_cast<long long>(m.data.size()))
            c.fail(key, "[" + std::to_string(r) + ", " + std::to_string(cols) + "] does not hold the " +
                            std::to_string(m.data.size()) + " values");
        m.rows = static_cast<int32_t>(r);
        m.cols = static_cast<int32_t>(cols);
    }
    return m;
}

double elementValue(const InputSet& set, const std::string& file, std::size_t k) {
    return fileOf(set, file).data[k];
}

// The program's parameter domains over the whole set (a shock parameter
// checked with its switch), refused under the element's key.
void checkDomains(const Context& c, const InputSet& set) {
    const auto& table =
        set.program == "kestrune45" ? kestrune45::parameterDomains() : kestrune20::parameterDomains();
    const VectorLookup vectors = [&](std::string_view file) -> const Matrix* {
        for (const auto& f : set.files)
            if (f.name == file) return &f.matrix;
        return nullptr;
    };
    if (const auto v = firstDomainViolation(table, vectors)) {
        const std::string file = v->row->file;
        c.fail(file.substr(0, file.size() - 4) + "." + v->row->name, v->reason);
    }
}

void checkKeys(const Context& c, const toml::table& t, const std::string& table, const std::vector<FileSpec>& files) {
    for (const auto& [k, value] : t) {
        bool known = false;
        for (const FileSpec& f : files) known = known || k.str() == f.stem;
        if (!known) c.fail(table + "." + std::string(k.str()), "unknown key");
    }
}

const toml::table& subTable(const Context& c, const toml::table& root, const char* name) {
    const toml::node* n = root.get(name);
    if (!n) c.fail(name, "missing (a table of files)");
    if (!n->is_table()) c.fail(name, "expected a table, found " + typeName(*n));
    return *n->as_table();
}

}  // namespace

InputSet parseInputs(std::string_view text, const std::string& source, const std::string& baseDir,
                     bool loadSample) {
    const Context c{source, baseDir};
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        throw FileError(source, "line " + std::to_string(where.line) + ", column " + std::to_string(where.column) +
                                    ": " + std::string(e.description()));
    }
    const toml::node* prog = root.get("program");
    if (!prog) c.fail("program", "missing (\"kestrune45\" or \"kestrune20\")");
    if (!prog->is_string()) c.fail("program", "expected a string, found " + typeName(*prog));
    const std::string& name = prog->as_string()->get();
    if (name != "kestrune45" && name != "kestrune20")
        c.fail("program", "\"" + name + "\" is neither kestrune45 nor kestrune20");
    const ProgramLayout* layout = &layoutOf(name);
    for (const auto& [k, value] : root) {
        const std::string key(k.str());
        bool known = key == "program" || key == "coefficients" || key == "sample";
        for (const VectorSpec& v : layout->vectors) known = known || key == v.stem;
        if (!known) c.fail(key, "unknown key");
    }

    InputSet set{layout->program, {}};
    for (const VectorSpec& v : layout->vectors) set.files.push_back({std::string(v.stem) + ".fmt", vectorOf(c, root, v)});
    checkDomains(c, set);
    Sizes z;
    z.periods = *wholeOf(elementValue(set, "agevec.fmt", 2));
    z.numSim = *wholeOf(elementValue(set, "simvec.fmt", 0));
    z.numSimPeriods = *wholeOf(elementValue(set, "simvec.fmt", 1));
    if ((z.numSimPeriods + 1) * z.numSim > std::numeric_limits<int32_t>::max())
        c.fail("simvec", "a panel of (numSimPeriods + 1) x numSim = " + std::to_string((z.numSimPeriods + 1) * z.numSim) +
                             " values does not fit in a matrix file");

    const toml::table& coefficients = subTable(c, root, "coefficients");
    checkKeys(c, coefficients, "coefficients", layout->coefficients);
    for (const FileSpec& f : layout->coefficients) {
        const std::string key = std::string("coefficients.") + f.stem;
        const toml::node* n = coefficients.get(f.stem);
        if (!n) c.fail(key, "missing");
        Matrix m = matrixOf(c, *n, key);
        checkCount(c, f, m, key, z);
        checkFinite(c, f, m, key, z);
        set.files.push_back({std::string(f.stem) + ".fmt", std::move(m)});
    }
    const toml::table& sample = subTable(c, root, "sample");
    checkKeys(c, sample, "sample", layout->sample);
    for (const FileSpec& f : layout->sample) {
        const std::string key = std::string("sample.") + f.stem;
        const toml::node* n = sample.get(f.stem);
        if (!n) c.fail(key, "missing");
        if (!n->is_string() && !n->is_array())
            c.fail(key, "expected a path to a .fmt or .csv file or an array of numbers, found " + typeName(*n));
        if (!loadSample) continue;
        Matrix m = matrixOf(c, *n, key);
        checkCount(c, f, m, key, z);
        set.files.push_back({std::string(f.stem) + ".fmt", std::move(m)});
    }
    return set;
}

InputSet readInputs(const std::string& tomlPath) {
    const std::string text = readRegularFile(tomlPath, "TOML file", kMaxTomlBytes);
    const fs::path base = fs::path(tomlPath).parent_path();
    return parseInputs(text, tomlPath, base.empty() ? "." : base.string());
}

InputSet modelInputs(std::string_view text, const std::string& source, int numSim, int numSimPeriods) {
    InputSet set = parseInputs(text, source, ".", false);
    for (InputFile& f : set.files)
        if (f.name == "simvec.fmt") {
            f.matrix.data[0] = numSim;
            f.matrix.data[1] = numSimPeriods;
        }
    return set;
}

void checkParameterElement(const std::string& program, const std::string& name, double value) {
    const Context c{program, ".", true};
    for (const VectorSpec& v : layoutOf(program).vectors)
        for (const Element& e : v.elements)
            if (name == e.key) return checkElement(c, name, e, value);
}

const Matrix& fileOf(const InputSet& set, const std::string& name) {
    for (const InputFile& f : set.files)
        if (f.name == name) return f.matrix;
    throw InputError("the input set has no " + name);
}

void stageInputs(OutputStage& stage, const InputSet& set, const std::string& dir) {
    std::vector<std::string> names;
    for (const InputFile& f : set.files) names.push_back(f.name);
    stage.addDirectory(dir, names);
    for (const InputFile& f : set.files) saveMatrix(stage, dir, f.name, f.matrix.rows, f.matrix.cols, f.matrix.data.data());
}

void writeInputs(const InputSet& set, const std::string& dir) {
    createDirectories(dir);
    OutputStage stage;
    stageInputs(stage, set, dir);
    stage.commit();
}

std::string tomlNumber(double v) {
    if (std::isnan(v)) {
        const bool negative = std::signbit(v);
        if (bitsOf(v) == tomlNanBits(negative)) return negative ? "-nan" : "nan";
        char buf[32];
        std::snprintf(buf, sizeof buf, "\"0x%016llx\"", static_cast<unsigned long long>(bitsOf(v)));
        return buf;
    }
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0";
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) return std::to_string(static_cast<long long>(v));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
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

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

}  // namespace

std::string describeInputs(const std::string& dir, const DescribeOptions& options) {
    const ProgramLayout& layout = detectLayout(dir);
    auto pathText = [&](const char* stem) {
        const fs::path p = fs::absolute(fs::path(dir) / (std::string(stem) + ".fmt")).lexically_normal();
        if (options.relativeTo.empty()) return tomlString(p.string());
        return tomlString(p.lexically_relative(fs::absolute(options.relativeTo).lexically_normal()).string());
    };
    std::ostringstream out;
    out << "# The inputs of " << layout.program << ", one key per element of every parameter vector.\n"
        << "# kestrune-inputs make THIS.toml DIR writes the input directory. Files are given by path\n"
        << "# (.fmt or .csv, relative to this file) or inline as arrays (a column, or a list of rows).\n"
        << "program = \"" << layout.program << "\"\n";
    for (const VectorSpec& v : layout.vectors) {
        const std::string path = joinPath(dir, std::string(v.stem) + ".fmt");
        const Matrix m = loadMatrix(path);
        if (m.data.size() < v.elements.size())
            throw FileError(path, "holds " + std::to_string(m.data.size()) + " values, " +
                                      std::to_string(v.elements.size()) + " are named");
        out << "\n[" << v.stem << "]  # " << v.comment << "\n";
        for (std::size_t k = 0; k < v.elements.size(); ++k)
            out << padded(std::string(v.elements[k].key) + " = " + tomlNumber(m.data[k]), 32) << "# "
                << v.elements[k].comment << "\n";
        if (m.data.size() > v.elements.size()) {
            out << "extra = [";
            for (std::size_t k = v.elements.size(); k < m.data.size(); ++k)
                out << (k > v.elements.size() ? ", " : "") << tomlNumber(m.data[k]);
            out << "]  # values after the named ones\n";
        }
        if (m.cols != 1) out << "shape = [" << m.rows << ", " << m.cols << "]\n";
    }
    out << "\n[coefficients]  # profile coefficients; sex 0 = man, health 0 and 1 as in the sample\n";
    for (const FileSpec& f : layout.coefficients) {
        out << "# " << f.comment << "\n";
        if (options.inlineCoefficients)
            out << f.stem << " = " << inlineText(loadMatrix(joinPath(dir, std::string(f.stem) + ".fmt"))) << "\n";
        else
            out << f.stem << " = " << pathText(f.stem) << "\n";
    }
    out << "\n[sample]  # simulation inputs: per individual, or panels of periods x individuals\n";
    for (const FileSpec& f : layout.sample)
        out << padded(std::string(f.stem) + " = " + pathText(f.stem), 40) << "# " << f.comment << "\n";
    return out.str();
}

}  // namespace kestrune::inputs
