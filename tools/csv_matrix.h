// A matrix from a CSV file: one matrix row per non-empty line, values
// separated by commas.
#pragma once

#include <string>

#include "common/matrix_file.h"

namespace kestrune {

// Throws FileError naming the file and the line for a field that is not a
// number, a line with another number of fields than the first, or no rows.
Matrix readCsvMatrix(const std::string& path);

}  // namespace kestrune
