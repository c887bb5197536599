#include "formats/panel.h"

#include <utility>

#include "numerics/interp.h"

namespace kestrune {

// Moving a std::vector hands its heap block over unchanged, so the row
// pointers taken along stay valid for the matrix they came with.
Panel::Panel(Panel&& other) noexcept : matrix_(std::move(other.matrix_)), rows_(std::move(other.rows_)) {
    other.clear();
}

Panel& Panel::operator=(Panel&& other) noexcept {
    if (this != &other) {
        matrix_ = std::move(other.matrix_);
        rows_ = std::move(other.rows_);
        other.clear();
    }
    return *this;
}

Matrix Panel::release() {
    Matrix m = std::move(matrix_);
    clear();
    return m;
}

void Panel::clear() {
    matrix_ = Matrix{};
    rows_.clear();
}

Panel makePanel(int numSimPeriods, int numSim) {
    Panel p;
    p.matrix_ = newColumnMatrix((numSimPeriods + 1) * numSim);
    p.rows_ = rowPointers(p.matrix_.data.data(), numSimPeriods + 1, numSim);
    return p;
}

}  // namespace kestrune
