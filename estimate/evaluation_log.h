// The evaluation log, evaluations.sqlite: one row an evaluation (its
// parameters, criterion, every moment, wall time, status), committed as each
// one finishes so that any SQLite client can follow an estimation live, and
// read back to resume one.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrune::estimate {

struct LogRow {
    long long evaluation = 0;  // 1, 2, ... in the order the evaluations finished
    std::string phase;         // "search" or "jacobian"
    int start = 0;             // the start of a multi-start (1, 2, ...); 0 for the Jacobian
    std::vector<double> parameters;
    double criterion = 0;  // +infinity (NULL in the table) for a point the model refuses
    double seconds = 0;
    int status = 0;  // the run's exit status (0: it finished)
    std::string message;
    std::vector<double> moments;  // NaN (NULL) for an empty cell
    std::vector<long long> cells;
};

// What decides the evaluations a log holds, as (key, value) pairs in a fixed
// order: the program, the solver, the inputs' digests, the data, the
// weights, the groups, the parameters with their bounds, the steps. Kept in
// the log's table `configuration`; a resume under another is refused.
using LogConfiguration = std::vector<std::pair<std::string, std::string>>;

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

class EvaluationLog {
public:
    // Creates the log at `path`; an existing file is refused unless `resume`,
    // which opens it (or creates it when missing) and checks that it holds
    // the same parameters and moments and was written under the same
    // configuration (naming the first entry that differs). A layout that
    // needs more columns than SQLite allows is refused here, before any run.
    // Throws FileError naming the file.
    EvaluationLog(const std::string& path, const std::vector<std::string>& parameters,
                  const std::vector<std::string>& moments, bool resume, const LogConfiguration& configuration = {});
    ~EvaluationLog();
    EvaluationLog(const EvaluationLog&) = delete;
    EvaluationLog& operator=(const EvaluationLog&) = delete;

    // Every row, in evaluation order. A value of the wrong type (a row
    // edited by hand) is refused naming the log, the row and the column.
    std::vector<LogRow> rows() const;
    // Appends and commits one row. Not thread-safe: the caller serialises.
    void append(const LogRow& row);
    const std::string& path() const { return path_; }
    // Moves every evaluation from the -wal file into the log itself, so that
    // a copy of evaluations.sqlite alone holds them all. Errors are ignored:
    // the rows are safe in the -wal file either way.
    void checkpoint() noexcept;

private:
    void exec(const std::string& sql) const;
    Statement prepare(const std::string& sql) const;
    void checkConfiguration(const LogConfiguration& configuration, bool fresh);
    [[noreturn]] void fail(const std::string& what) const;

    std::string path_;
    std::size_t parameters_ = 0, moments_ = 0;
    sqlite3* db_ = nullptr;
    Statement insert_;
};

}  // namespace kestrune::estimate
