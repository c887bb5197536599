/*
 * Stores each evaluation as one row of an SQLite table, from which a later run can resume. The
 * constructor opens the file, creates the tables or checks the ones it finds against this
 * estimation, and prepares the insert; append then adds a row and rows reads them all back.
 * Columns are addressed by position, so columnsOf, the CREATE statement, the binding order in
 * append and the indices in rows must agree. A statement that fails to run is thrown as a
 * FileError naming the log.
 */
#include "estimate/evaluation_log.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "base/errors.h"

namespace kestrune::estimate {

namespace {

// The columns before the parameters, between them and the moments.
const std::vector<std::string> kLeading = {"evaluation", "phase", "start"};
// rows counts on these being six and in this order; the CREATE statement spells the same names out
// again.
const std::vector<std::string> kMiddle = {"criterion", "seconds", "status", "message", "cells", "point"};

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// Two parameters and three moments give 3 + 2 + 6 + 3 = 14 columns.
std::vector<std::string> columnsOf(const std::vector<std::string>& parameters, const std::vector<std::string>& moments) {
    std::vector<std::string> c = kLeading;
    c.insert(c.end(), parameters.begin(), parameters.end());
    c.insert(c.end(), kMiddle.begin(), kMiddle.end());
    c.insert(c.end(), moments.begin(), moments.end());
    return c;
}

// NaN and the infinities all become NULL, so which it was is lost; realAt's `ifNull` decides what
// the reader gets. An infinite moment comes back as NaN.
void bindReal(sqlite3_stmt* s, int i, double v) {
    if (std::isnan(v) || std::isinf(v))
        sqlite3_bind_null(s, i);
    else
        sqlite3_bind_double(s, i, v);
}

double realAt(sqlite3_stmt* s, int i, double ifNull) {
    return sqlite3_column_type(s, i) == SQLITE_NULL ? ifNull : sqlite3_column_double(s, i);
}

std::string cellsText(const std::vector<long long>& cells) {
    std::string t;
    for (std::size_t i = 0; i < cells.size(); ++i) t += (i ? "," : "") + std::to_string(cells[i]);
    return t;
}

// The parameters' exact bits, 16 hexadecimal digits each, comma-separated:
// SQLite keeps a REAL to the bit but for the sign of a zero, and resume
// matches points by their bits.
std::string pointText(const std::vector<double>& x) {
    std::string t;
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t bits;
        // Copying the bytes keeps the value's bits without conversion: 1.0 becomes
        // 3ff0000000000000, and -0.0 becomes 8000000000000000, distinct from 0.0.
        std::memcpy(&bits, &x[i], sizeof bits);
        char buf[20];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
        t += (i ? "," : "") + std::string(buf);
    }
    return t;
}

std::vector<double> pointOf(const char* text) {
    std::vector<double> x;
    if (!text) return x;
    std::stringstream in(text);
    std::string f;
    while (std::getline(in, f, ',')) {
        char* end = nullptr;
        const std::uint64_t bits = std::strtoull(f.c_str(), &end, 16);
        // One bad field empties the whole result, so rows falls back on the REAL columns; a short
        // 3ff0 is as bad as a character that is no hexadecimal digit.
        if (f.size() != 16 || end != f.c_str() + f.size()) return {};
        double v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    return x;
}

// Empty when the text is not a comma-separated list of whole numbers.
std::optional<std::vector<long long>> cellsOf(const char* text) {
    std::vector<long long> cells;
    if (!text) return cells;
    std::stringstream in(text);
    std::string f;
    while (std::getline(in, f, ',')) {
        long long v = 0;
        // from_chars reports a number too large for long long through `ec` and stops at a foreign
        // character, so 12x leaves `ptr` short of the end; both are refused.
        const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
        if (f.empty() || r.ec != std::errc() || r.ptr != f.data() + f.size()) return std::nullopt;
        cells.push_back(v);
    }
    return cells;
}

// SQLite keeps text that is no number as text even in a REAL column, so the stored type must be
// looked at. NULL passes, being what bindReal writes for NaN.
bool isNumber(sqlite3_stmt* s, int i) {
    const int t = sqlite3_column_type(s, i);
    return t == SQLITE_NULL || t == SQLITE_FLOAT || t == SQLITE_INTEGER;
}

// A value named in a refusal: the first 40 characters of its text.
std::string shown(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    std::string v = t ? reinterpret_cast<const char*>(t) : "NULL";
    return "'" + (v.size() > 40 ? v.substr(0, 40) + "..." : v) + "'";
}

}  // namespace

// Statements must be finalised before their connection closes: sqlite3_close refuses while one is
// open.
void StatementDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

Statement EvaluationLog::prepare(const std::string& sql) const {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        fail("cannot read the evaluation log");
    }
    return Statement(s);
}

// Does not return. The message is the connection's latest, so call this straight after the failing
// call, before another one replaces it.
void EvaluationLog::fail(const std::string& what) const {
    throw FileError(path_, what + (db_ ? std::string(" (") + sqlite3_errmsg(db_) + ")" : std::string()));
}

void EvaluationLog::exec(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw FileError(path_, "evaluation log: " + text);
    }
}

EvaluationLog::EvaluationLog(const std::string& path, const std::vector<std::string>& parameters,
                             const std::vector<std::string>& moments, bool resume,
                             const LogConfiguration& configuration)
    : path_(path), parameters_(parameters.size()), moments_(moments.size()) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing too; on resume
    // SQLITE_OPEN_NOFOLLOW refuses a link.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (exists && !resume)
        throw FileError(path, "an evaluation log exists already: continue it with --resume, or remove it");
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed.
        const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw FileError(path, "cannot open the evaluation log (" + m + ")");
    }
    try {
        // Another process's lock is waited for up to 10 seconds; set first so that the statements
        // below wait too.
        sqlite3_busy_timeout(db_, 10000);
        // With write-ahead logging others can read while a row is added. NORMAL then leaves out
        // the sync at each commit: a power cut may lose the last rows but does not corrupt the
        // database.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        const std::vector<std::string> columns = columnsOf(parameters, moments);
        // -1 asks for the limit without changing it. At SQLite's default of 2000, 10 parameters
        // and 1990 moments need 2009 columns and are refused before a table is made.
        const int limit = sqlite3_limit(db_, SQLITE_LIMIT_COLUMN, -1);
        if (static_cast<long long>(columns.size()) > limit)
            throw FileError(path, "the evaluation log would need " + std::to_string(columns.size()) + " columns (" +
                                      std::to_string(parameters.size()) + " parameters, " +
                                      std::to_string(moments.size()) + " moments), more than the " +
                                      std::to_string(limit) + " SQLite allows; use fewer income groups or cohorts");
        std::vector<std::string> found;
        {
            // A table that does not exist gives no rows, so an empty `found` means a new log, also
            // when the file exists but its tables were never committed. The block finalises the
            // statement before the tables are made.
            const Statement s = prepare("PRAGMA table_info(evaluations)");
            while (sqlite3_step(s.get()) == SQLITE_ROW)
                found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
        }
        // A new log's two tables are made in one transaction: a kill between
        // them leaves no log without its configuration.
        if (found.empty()) exec("BEGIN IMMEDIATE");
        if (found.empty()) {
            std::string sql = "CREATE TABLE evaluations (evaluation INTEGER PRIMARY KEY, phase TEXT NOT NULL, "
                              "start INTEGER NOT NULL";
            for (const std::string& p : parameters) sql += ", " + quoted(p) + " REAL";
            sql += ", criterion REAL, seconds REAL, status INTEGER, message TEXT, cells TEXT, point TEXT";
            for (const std::string& m : moments) sql += ", " + quoted(m) + " REAL";
            exec(sql + ")");
        } else if (found != columns) {
            throw FileError(path, "the evaluation log holds another estimation (other parameters or moments): "
                                  "remove it or give another output directory");
        }
        // For a new log this runs inside the transaction: if it throws, COMMIT is not reached and
        // closing the connection rolls the tables back.
        checkConfiguration(configuration, found.empty());
        if (found.empty()) exec("COMMIT");
        std::string sql = "INSERT INTO evaluations VALUES (?";
        for (std::size_t i = 1; i < columns.size(); ++i) sql += ", ?";
        insert_ = prepare(sql + ")");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here,
        // the statement first.
        insert_.reset();
        sqlite3_close(db_);
        db_ = nullptr;
        if (!exists) {  // a log refused as it was made leaves no file that a rerun would take for one
            std::error_code ignored;
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);
        }
        throw;
    }
}

// `fresh` says that the evaluations table has just been made. A log without entries then gets them
// written; otherwise the two lists are compared both ways, and the first difference found is the
// one reported.
void EvaluationLog::checkConfiguration(const LogConfiguration& configuration, bool fresh) {
    const Statement table = prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'configuration'");
    const bool has = sqlite3_step(table.get()) == SQLITE_ROW && sqlite3_column_int(table.get(), 0) > 0;
    if (!has && !fresh)
        throw FileError(path_, "the evaluation log holds no record of the configuration that wrote it, so its "
                               "points cannot be told to be this estimation's: remove it or give another output "
                               "directory");
    if (!has) {
        exec("CREATE TABLE configuration (entry INTEGER PRIMARY KEY, key TEXT NOT NULL, value TEXT NOT NULL)");
        const Statement add = prepare("INSERT INTO configuration (key, value) VALUES (?, ?)");
        for (const auto& [key, value] : configuration) {
            sqlite3_reset(add.get());
            sqlite3_bind_text(add.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(add.get(), 2, value.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(add.get()) != SQLITE_DONE) fail("cannot write the evaluation log");
        }
        return;
    }
    LogConfiguration logged;
    const Statement read = prepare("SELECT key, value FROM configuration ORDER BY entry");
    while (sqlite3_step(read.get()) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(read.get(), 0);
        const unsigned char* v = sqlite3_column_text(read.get(), 1);
        logged.emplace_back(k ? reinterpret_cast<const char*>(k) : "", v ? reinterpret_cast<const char*>(v) : "");
    }
    auto valueIn = [](const LogConfiguration& c, const std::string& key) -> const std::string* {
        for (const auto& [k, v] : c)
            if (k == key) return &v;
        return nullptr;
    };
    std::string differs;
    for (const auto& [key, value] : configuration) {
        // Two values of 64 characters are shown as digests, cut to their first 12; others, such as
        // diagonal and optimal, in full.
        const std::string* there = valueIn(logged, key);
        if (!there)
            differs = key + ": not in the log";
        else if (*there != value)
            differs = value.size() == 64 && there->size() == 64 ? key + ": other contents (SHA-256 " +
                                                                      there->substr(0, 12) + "... there, " +
                                                                      value.substr(0, 12) + "... here)"
                                                                : key + ": " + *there + " there, " + value + " here";
        if (!differs.empty()) break;
    }
    // The other direction: an entry only the log has, such as an input file no longer read.
    if (differs.empty())
        for (const auto& [key, value] : logged)
            if (!valueIn(configuration, key)) {
                differs = key + ": in the log, not in this estimation";
                break;
            }
    if (!differs.empty())
        throw FileError(path_, "the evaluation log was written by another configuration (" + differs +
                                   "); its points are not this estimation's: remove it or give another output "
                                   "directory");
}

EvaluationLog::~EvaluationLog() {
    insert_.reset();
    checkpoint();
    sqlite3_close(db_);
}

void EvaluationLog::checkpoint() noexcept {
    // TRUNCATE moves the rows from the write-ahead file into the database and empties that file.
    // The result is ignored: rows not moved stay in the write-ahead file and are still read from
    // there.
    if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::vector<LogRow> EvaluationLog::rows() const {
    std::vector<LogRow> rows;
    const Statement statement = prepare("SELECT * FROM evaluations ORDER BY evaluation");
    sqlite3_stmt* s = statement.get();
    const std::vector<std::string> columns = [&] {
        std::vector<std::string> c;
        for (int i = 0; i < sqlite3_column_count(s); ++i) c.emplace_back(sqlite3_column_name(s, i));
        return c;
    }();
    // With two parameters p0 = 3, mid = 5 and m0 = 11: criterion 5, seconds 6, status 7, message
    // 8, cells 9, point 10.
    const int p0 = 3, mid = p0 + static_cast<int>(parameters_), m0 = mid + 6;
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        const long long number = sqlite3_column_int64(s, 0);
        auto refuse = [&](int column, const std::string& what) {
            throw FileError(path_, "row " + std::to_string(number) + ", column " + columns[column] + ": " +
                                       shown(s, column) + " is not " + what +
                                       " (the row was edited by hand?): mend or delete the row");
        };
        LogRow r;
        r.evaluation = number;
        // Types are checked before values are taken, as SQLite would turn text such as abc into
        // the number 0 without an error.
        if (sqlite3_column_type(s, 1) != SQLITE_TEXT) refuse(1, "a phase");
        r.phase = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        if (sqlite3_column_type(s, 2) != SQLITE_INTEGER) refuse(2, "a whole number");
        r.start = sqlite3_column_int(s, 2);
        for (int i = p0; i < mid + 2; ++i)
            if (!isNumber(s, i)) refuse(i, "a number");
        for (int i = m0; i < m0 + static_cast<int>(moments_); ++i)
            if (!isNumber(s, i)) refuse(i, "a number");
        if (sqlite3_column_type(s, mid + 2) != SQLITE_INTEGER) refuse(mid + 2, "a whole number");
        // The exact bits win over the REAL columns, so an edit to a parameter's column takes
        // effect only when `point` no longer yields one value a parameter.
        r.parameters = pointOf(reinterpret_cast<const char*>(sqlite3_column_text(s, mid + 5)));
        if (r.parameters.size() != parameters_) {  // edited by hand: the REAL columns
            r.parameters.clear();
            for (std::size_t k = 0; k < parameters_; ++k) r.parameters.push_back(realAt(s, p0 + static_cast<int>(k), NAN));
        }
        // A criterion stored as NULL becomes infinite, larger than any finite one; a missing time
        // becomes 0.
        r.criterion = realAt(s, mid, HUGE_VAL);
        r.seconds = realAt(s, mid + 1, 0);
        r.status = sqlite3_column_int(s, mid + 2);
        const unsigned char* message = sqlite3_column_text(s, mid + 3);
        r.message = message ? reinterpret_cast<const char*>(message) : "";
        const auto cells = cellsOf(reinterpret_cast<const char*>(sqlite3_column_text(s, mid + 4)));
        if (!cells) refuse(mid + 4, "a list of whole numbers");
        r.cells = *cells;
        for (std::size_t j = 0; j < moments_; ++j) r.moments.push_back(realAt(s, m0 + static_cast<int>(j), NAN));
        rows.push_back(std::move(r));
    }
    // The loop also ends on an error; without this test a partly read log would pass for a whole
    // one.
    if (step != SQLITE_DONE) fail("cannot read the evaluation log");
    return rows;
}

// `r.parameters` must hold exactly one value for each parameter of the log: `i` runs on from
// there, so another count would shift the later values to wrong columns. A repeated evaluation
// number breaks the primary key and throws.
void EvaluationLog::append(const LogRow& r) {
    sqlite3_reset(insert_.get());
    sqlite3_clear_bindings(insert_.get());
    int i = 1;
    sqlite3_bind_int64(insert_.get(), i++, r.evaluation);
    sqlite3_bind_text(insert_.get(), i++, r.phase.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_.get(), i++, r.start);
    for (double p : r.parameters) bindReal(insert_.get(), i++, p);
    bindReal(insert_.get(), i++, r.criterion);
    bindReal(insert_.get(), i++, r.seconds);
    sqlite3_bind_int(insert_.get(), i++, r.status);
    sqlite3_bind_text(insert_.get(), i++, r.message.c_str(), -1, SQLITE_TRANSIENT);
    const std::string cells = cellsText(r.cells);
    sqlite3_bind_text(insert_.get(), i++, cells.c_str(), -1, SQLITE_TRANSIENT);
    const std::string point = pointText(r.parameters);
    sqlite3_bind_text(insert_.get(), i++, point.c_str(), -1, SQLITE_TRANSIENT);
    // A row with fewer moments than the log is filled up with NULL, read back as NaN; surplus ones
    // are left out.
    for (std::size_t j = 0; j < moments_; ++j) bindReal(insert_.get(), i++, j < r.moments.size() ? r.moments[j] : NAN);
    // Outside a transaction each insert commits by itself, so the row is in the log once this
    // returns.
    if (sqlite3_step(insert_.get()) != SQLITE_DONE) fail("cannot write the evaluation log");
}

}  // namespace kestrune::estimate
