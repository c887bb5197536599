/*
 * Builds an HDF5 file in memory from a run's panels and returns its bytes. hdf5Image drives one
 * H5Writer: the file's attributes, a dataset for each panel, the two vectors over people, and last
 * image(), which closes the file, so that nothing can be written after it. The library reports
 * failure by negative numbers, which check turns into a FileError.
 */
#include <hdf5.h>

#include <cmath>
#include <tuple>
#include <utility>

#include "base/errors.h"
#include "formats/export/panel_export.h"

namespace kestrune::exporter {

namespace {

// Writes one HDF5 file; every failed call ends in a FileError naming it.
constexpr std::size_t kImageIncrement = std::size_t{1} << 20;

// Owns the file handle, which image() closes, or the destructor if image() was not reached. When a
// call fails, the methods close the other handles they opened before check throws, because no
// destructor would do it for them.
class H5Writer {
public:
    // The file is made in memory (the core driver without a backing
    // store): the library never opens a path, and the image is written
    // through the output stage like every other output.
    explicit H5Writer(const std::string& path) : path_(path) {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // errors are reported here, once
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        // The image grows in memory by steps of 1 MiB. The 0 turns the backing store off, so that
        // closing the file leaves nothing at path.
        const herr_t rc = access < 0 ? -1 : H5Pset_fapl_core(access, kImageIncrement, 0);
        file_ = rc < 0 ? -1 : H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access);
        // Closed before check: when a constructor throws, the destructor does not run.
        if (access >= 0) H5Pclose(access);
        check(file_, "cannot create file");
    }
    ~H5Writer() {
        if (file_ >= 0) H5Fclose(file_);
    }
    // The bytes of the complete file.
    std::vector<unsigned char> image() {
        // Flushed first, so that the image holds what the library still keeps in its caches.
        check(H5Fflush(file_, H5F_SCOPE_GLOBAL), "cannot complete the file");
        // With a null buffer the call returns just the size; the second call copies the bytes.
        const ssize_t size = H5Fget_file_image(file_, nullptr, 0);
        check(size, "cannot complete the file");
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        check(H5Fget_file_image(file_, bytes.data(), bytes.size()), "cannot complete the file");
        const herr_t rc = H5Fclose(file_);
        // Reset before check, so that the destructor does not close the file a second time if this
        // close failed.
        file_ = -1;
        check(rc, "cannot complete the file");
        return bytes;
    }
    hid_t file() const { return file_; }

    void attribute(hid_t on, const char* name, const std::string& value) {
        const hid_t type = H5Tcopy(H5T_C_S1);
        // An HDF5 string type cannot have size 0, so an empty value is stored as one byte, the
        // terminator that c_str() supplies.
        H5Tset_size(type, value.empty() ? 1 : value.size());
        const hid_t space = H5Screate(H5S_SCALAR);
        const hid_t a = H5Acreate2(on, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
        const herr_t rc = a < 0 ? -1 : H5Awrite(a, type, value.c_str());
        if (a >= 0) H5Aclose(a);
        H5Sclose(space);
        H5Tclose(type);
        check(rc, std::string("cannot write attribute ") + name);
    }
    void attribute(hid_t on, const char* name, double value) {
        const hid_t space = H5Screate(H5S_SCALAR);
        // Stored as a little-endian 64-bit float on every machine; H5Awrite converts from the
        // machine's own double.
        const hid_t a = H5Acreate2(on, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT);
        const herr_t rc = a < 0 ? -1 : H5Awrite(a, H5T_NATIVE_DOUBLE, &value);
        if (a >= 0) H5Aclose(a);
        H5Sclose(space);
        check(rc, std::string("cannot write attribute ") + name);
    }
    // A dataset of doubles of the given dimensions; returns it open (the caller closes it).
    hid_t dataset(const char* name, int rank, const hsize_t* dims, const double* data) {
        const hid_t space = H5Screate_simple(rank, dims, nullptr);
        const hid_t d = H5Dcreate2(file_, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        hsize_t count = 1;
        for (int k = 0; k < rank; ++k) count *= dims[k];
        // With a dimension of 0 there is nothing to write and data may be null, so the dataset is
        // created and left empty.
        const herr_t rc = d < 0 ? -1 : count == 0 ? 0 : H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
        H5Sclose(space);
        // After a failure the caller gets no handle to close, so it is closed here.
        if (rc < 0 && d >= 0) H5Dclose(d);
        check(rc, std::string("cannot write dataset ") + name);
        return d;
    }

private:
    void check(long long rc, const std::string& what) const {
        if (rc < 0) throw FileError(path_, what);
    }
    std::string path_;
    hid_t file_ = -1;
};

}  // namespace

std::vector<unsigned char> hdf5Image(const RunPanels& run, const std::string& path) {
    H5Writer w(path);
    w.attribute(w.file(), "program", run.program);
    // The sizes are numbers, so they take the double overload and are stored as doubles.
    w.attribute(w.file(), "numSim", run.numSim);
    w.attribute(w.file(), "numSimPeriods", run.numSimPeriods);
    // The markers of the amounts and of the node indices, as the panels give them.
    for (const auto& [name, kind] : {std::pair{"missing_amount", PanelKind::Amount}, {"missing_index", PanelKind::Index}})
        for (const Panel& panel : run.panels)
            if (panel.info->kind == kind) {
                // The first panel of the kind supplies the marker. Without the break a second one
                // would create the same attribute again, which HDF5 refuses. A kind without panels
                // gets no attribute.
                w.attribute(w.file(), name, panel.info->missing);
                break;
            }
    w.attribute(w.file(), "layout", "panels: row = simulated period 0 .. numSimPeriods, column = individual");
    // 3 periods and 10 people give 4 x 10, since period 0 has a row. HDF5's last dimension varies
    // fastest, which matches values stored period by period.
    const hsize_t dims[2] = {static_cast<hsize_t>(run.numSimPeriods) + 1, static_cast<hsize_t>(run.numSim)};
    for (const Panel& panel : run.panels) {
        const hid_t d = w.dataset(panel.info->column, 2, dims, panel.values.data());
        w.attribute(d, "file", panel.info->file);
        w.attribute(d, "description", panel.info->meaning);
        w.attribute(d, "units", unitsOf(panel.info->kind));
        const double marker = panel.info->missing;
        if (!std::isnan(marker)) w.attribute(d, "missing_value", marker);
        H5Dclose(d);
    }
    const hsize_t people[1] = {static_cast<hsize_t>(run.numSim)};
    // The tuples hold pointers, so that the vectors are not copied.
    for (const auto& [name, values, units] :
         {std::tuple{"pisim96", &run.pisim96, "permanent-income rank, 0 to 1"},
          std::tuple{"agesim96", &run.agesim96, "age in period 0, years"}}) {
        const hid_t d = w.dataset(name, 1, people, values->data());
        w.attribute(d, "units", units);
        H5Dclose(d);
    }
    return w.image();
}

}  // namespace kestrune::exporter
