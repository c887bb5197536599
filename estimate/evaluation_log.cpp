#include "estimate/evaluation_log.h"

#include <sqlite3.h>

#include <cmath>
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
const std::vector<std::string> kMiddle = {"criterion", "seconds", "status", "message", "cells", "point"};

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::vector<std::string> columnsOf(const std::vector<std::string>& parameters, const std::vector<std::string>& moments) {
    std::vector<std::string> c = kLeading;
    c.insert(c.end(), parameters.begin(), parameters.end());
    c.insert(c.end(), kMiddle.begin(), kMiddle.end());
    c.insert(c.end(), moments.begin(), moments.end());
    return c;
}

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
        if (f.size() != 16 || end != f.c_str() + f.size()) return {};
        double v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    return x;
}

std::vector<long long> cellsOf(const char* text) {
    std::vector<long long> cells;
    if (!text) return cells;
    std::stringstream in(text);
    std::string f;
    while (std::getline(in, f, ',')) cells.push_back(std::stoll(f));
    return cells;
}

}  // namespace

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
                             const std::vector<std::string>& moments, bool resume)
    : path_(path), parameters_(parameters.size()), moments_(moments.size()) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (exists && !resume)
        throw FileError(path, "an evaluation log exists already: continue it with --resume, or remove it");
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        const std::string m = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw FileError(path, "cannot open the evaluation log (" + m + ")");
    }
    try {
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        const std::vector<std::string> columns = columnsOf(parameters, moments);
        std::vector<std::string> found;
        {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db_, "PRAGMA table_info(evaluations)", -1, &s, nullptr) != SQLITE_OK)
                fail("cannot read the evaluation log");
            while (sqlite3_step(s) == SQLITE_ROW)
                found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            sqlite3_finalize(s);
        }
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
        std::string sql = "INSERT INTO evaluations VALUES (?";
        for (std::size_t i = 1; i < columns.size(); ++i) sql += ", ?";
        if (sqlite3_prepare_v2(db_, (sql + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK)
            fail("cannot prepare the evaluation log");
    } catch (...) {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
        throw;
    }
}

EvaluationLog::~EvaluationLog() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
}

std::vector<LogRow> EvaluationLog::rows() const {
    std::vector<LogRow> rows;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT * FROM evaluations ORDER BY evaluation", -1, &s, nullptr) != SQLITE_OK)
        fail("cannot read the evaluation log");
    const int p0 = 3, mid = p0 + static_cast<int>(parameters_), m0 = mid + 6;
    while (sqlite3_step(s) == SQLITE_ROW) {
        LogRow r;
        r.evaluation = sqlite3_column_int64(s, 0);
        r.phase = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        r.start = sqlite3_column_int(s, 2);
        r.parameters = pointOf(reinterpret_cast<const char*>(sqlite3_column_text(s, mid + 5)));
        if (r.parameters.size() != parameters_) {  // edited by hand: the REAL columns
            r.parameters.clear();
            for (std::size_t k = 0; k < parameters_; ++k) r.parameters.push_back(realAt(s, p0 + static_cast<int>(k), NAN));
        }
        r.criterion = realAt(s, mid, HUGE_VAL);
        r.seconds = realAt(s, mid + 1, 0);
        r.status = sqlite3_column_int(s, mid + 2);
        const unsigned char* message = sqlite3_column_text(s, mid + 3);
        r.message = message ? reinterpret_cast<const char*>(message) : "";
        r.cells = cellsOf(reinterpret_cast<const char*>(sqlite3_column_text(s, mid + 4)));
        for (std::size_t j = 0; j < moments_; ++j) r.moments.push_back(realAt(s, m0 + static_cast<int>(j), NAN));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
}

void EvaluationLog::append(const LogRow& r) {
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    int i = 1;
    sqlite3_bind_int64(insert_, i++, r.evaluation);
    sqlite3_bind_text(insert_, i++, r.phase.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, i++, r.start);
    for (double p : r.parameters) bindReal(insert_, i++, p);
    bindReal(insert_, i++, r.criterion);
    bindReal(insert_, i++, r.seconds);
    sqlite3_bind_int(insert_, i++, r.status);
    sqlite3_bind_text(insert_, i++, r.message.c_str(), -1, SQLITE_TRANSIENT);
    const std::string cells = cellsText(r.cells);
    sqlite3_bind_text(insert_, i++, cells.c_str(), -1, SQLITE_TRANSIENT);
    const std::string point = pointText(r.parameters);
    sqlite3_bind_text(insert_, i++, point.c_str(), -1, SQLITE_TRANSIENT);
    for (std::size_t j = 0; j < moments_; ++j) bindReal(insert_, i++, j < r.moments.size() ? r.moments[j] : NAN);
    if (sqlite3_step(insert_) != SQLITE_DONE) fail("cannot write the evaluation log");
}

}  // namespace kestrune::estimate
