/*
 * Hands matrices to numpy without copying their values and copies array-likes back into matrices.
 * Both outward conversions go through adopt, which ties the vector's lifetime to the array's,
 * while fromArray converts to row-major doubles and checks the shape before it allocates.
 */
#include "python/src/arrays.h"

#include <cstring>
#include <limits>
#include <vector>

namespace kestrune::python {

namespace {

py::array_t<double> adopt(std::vector<double>&& data, std::vector<py::ssize_t> shape) {
    // The vector moves to the heap so that its buffer outlives this call; the capsule, as the
    // array's base, deletes it once no array or view refers to it.
    auto* owned = new std::vector<double>(std::move(data));
    py::capsule free(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(shape, owned->data(), free);
}

}  // namespace

py::array_t<double> toArray(Matrix&& m) {
    const py::ssize_t rows = m.rows, cols = m.cols;
    return adopt(std::move(m.data), {rows, cols});
}

py::array_t<double> toPanel(Matrix&& m, int periodsPlusOne, int individuals) {
    return adopt(std::move(m.data), {periodsPlusOne, individuals});
}

Matrix fromArray(const py::handle& array, const std::string& what) {
    auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(array);
    if (!a) throw py::type_error(what + ": not an array of numbers");
    if (a.ndim() > 2)
        throw py::value_error(what + ": an array of " + std::to_string(a.ndim()) +
                              " dimensions is not a matrix (0, 1 or 2 dimensions)");
    const py::ssize_t rows = a.ndim() == 0 ? 1 : a.shape(0);
    const py::ssize_t cols = a.ndim() == 2 ? a.shape(1) : 1;
    constexpr py::ssize_t kMax = std::numeric_limits<int32_t>::max();
    // Dividing keeps the check itself from overflowing: with 3 columns, at most 715827882 rows
    // pass. The cols > 0 test prevents a division by zero.
    if (rows > kMax || cols > kMax || (cols > 0 && rows > kMax / cols))
        throw py::value_error(what + ": " + std::to_string(rows) + " x " + std::to_string(cols) +
                              " values do not fit in a matrix file");
    Matrix m;
    m.rows = static_cast<int32_t>(rows);
    m.cols = static_cast<int32_t>(cols);
    m.data.resize(static_cast<std::size_t>(rows * cols));
    if (!m.data.empty()) std::memcpy(m.data.data(), a.data(), m.data.size() * sizeof(double));
    return m;
}

}  // namespace kestrune::python
