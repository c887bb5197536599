// A simulated panel: one variable of the simulation for every period and
// individual.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "formats/model_description.h"

namespace kestrune {

// numSimPeriods + 1 rows (periods) of numSim individuals, held as the n x 1
// matrix written to the panel's .fmt file (panel[t][i] is element
// t * numSim + i), with a row view into that matrix. The view points into the
// panel's own storage, so a panel cannot be copied; a move hands storage and
// view over together and leaves the source empty (no rows).
class Panel {
public:
    Panel() = default;
    Panel(Panel&& other) noexcept;
    Panel& operator=(Panel&& other) noexcept;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Row t: period t, numSim values.
    double* operator[](int t) { return rows_[t]; }
    const double* operator[](int t) const { return rows_[t]; }
    // The row view as an array of row pointers.
    double* const* rows() { return rows_.data(); }
    const double* const* rows() const { return rows_.data(); }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    // The whole panel, period by period.
    double* data() { return matrix_.data.data(); }
    const Matrix& matrix() const { return matrix_; }

    // Hands the matrix over (to a run's results); the panel is left empty.
    Matrix release();

private:
    friend Panel makePanel(int numSimPeriods, int numSim);
    void clear();

    Matrix matrix_;
    std::vector<double*> rows_;
};

// A zero-filled panel of (numSimPeriods + 1) * numSim values (the caller
// checks that the count fits an int).
Panel makePanel(int numSimPeriods, int numSim);

// One entry of a program's panel table: the panel among its Panels and the
// file it is written to; the table lists them in writing order.
template <class Panels>
struct PanelFile {
    Panel Panels::*panel;
    const char* file;
};

// A program's table of them, in writing order: its rows paired with its
// description's panels by name (pairByFile, formats/model_description.h).
template <class Panels, std::size_t N>
using PanelTable = std::array<PanelFile<Panels>, N>;

// The file names of a panel table, in its order.
template <class Panels, std::size_t N>
std::vector<std::string> panelFileNames(const PanelTable<Panels, N>& files) {
    std::vector<std::string> names;
    for (const PanelFile<Panels>& f : files) names.push_back(f.file);
    return names;
}

}  // namespace kestrune
