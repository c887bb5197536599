// What a batch reports for each run: a table on standard output and, on
// request, a CSV file with one row per run in the file's order.
#pragma once

#include <string>
#include <vector>

#include "batch/runs_file.h"

namespace kestrune {

struct RunStatus {
    int run = 0;  // from 1, in the file's order
    std::string program, iofiles;
    std::string solver;  // the one its options choose
    int rank = 0;  // MPI rank + 1 that ran it
    int exit = 0;  // the program's exit status
    double seconds = 0;
    std::string message;  // empty on success
};

// A run's seconds in a CSV table: rounded to the millisecond, written as
// every CSV number (formats/csv_writer: "0.25", "0" for a run under half a
// millisecond).
std::string csvSeconds(double s);

// "run,program,iofiles,solver,rank,exit,seconds,message" and one row per status;
// fields holding a comma, a quote or a line break are quoted, quotes doubled.
std::string statusCsv(const std::vector<RunStatus>& rows);

// Checks before any run that the status file can be written where it is
// asked for: it is neither the runs file nor a file one of the runs reads or
// writes (compared by what the names resolve to), its directory takes new
// files and no directory stands at its name. Throws FileError naming the
// status file or its directory.
void checkStatusFile(const std::string& statusFile, const std::string& runsFile, const std::vector<BatchRun>& runs);

// Writes the CSV of the statuses to the file, put in place when complete
// (formats/output_stage.h).
void writeStatusFile(const std::string& statusFile, const std::vector<RunStatus>& rows);

// The same columns aligned for a terminal, then a line with the count of
// runs that succeeded and failed.
std::string statusTable(const std::vector<RunStatus>& rows);

}  // namespace kestrune
