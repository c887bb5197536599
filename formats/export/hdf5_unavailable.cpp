// The HDF5 writer of a build without HDF5 (KESTRUNE_HDF5=OFF): the format is
// refused with what to do instead.
#include "base/errors.h"
#include "formats/export/panel_export.h"

namespace kestrune::exporter {

std::vector<unsigned char> hdf5Image(const RunPanels&, const std::string&) {
    throw InputError("--format hdf5: this kestrune-export was built without HDF5 (KESTRUNE_HDF5=OFF); "
                     "use --format csv, or rebuild with -DKESTRUNE_HDF5=ON");
}

}  // namespace kestrune::exporter
