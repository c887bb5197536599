#include "kestrune45/inputs.h"

#include <cmath>
#include <cstdint>

#include "common/errors.h"
#include "common/run_frame.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"

namespace kestrune45 {

kestrune::Matrix loadValues(const std::string& dir, const char* name, long long needed) {
    const std::string path = kestrune::joinPath(dir, name);
    kestrune::Matrix m = kestrune::loadMatrix(path);
    if (static_cast<long long>(m.data.size()) < needed)
        throw kestrune::FileError(path, "holds " + std::to_string(m.data.size()) + " values, " +
                                            std::to_string(needed) + " are needed");
    return m;
}

int readJobNumber(const std::string& dir) { return floorToInt(loadValues(dir, "job.fmt", 1).data[0]); }

ModelInputs loadModelInputs(const std::string& dir) {
    ModelInputs in;
    in.prefvec = loadValues(dir, "prefvec.fmt", 6);
    in.asstvec = loadValues(dir, "asstvec.fmt", 4);
    in.agevec = loadValues(dir, "agevec.fmt", 3);
    in.swchvec = loadValues(dir, "swchvec.fmt", 11);
    in.simvec = loadValues(dir, "simvec.fmt", 2);
    in.medexvec = loadValues(dir, "medexvec.fmt", 5);
    in.mu_mean = loadValues(dir, "mu_mean.fmt", 132);
    in.mu_stdev = loadValues(dir, "mu_stdev.fmt", 132);

    // The variance coefficients of the medical need sit behind 4T values.
    const double periodsValue = in.agevec.data[2];
    const int T = periodCount(in.agevec.data.data());
    if (T < 0 || std::isnan(periodsValue))
        throw kestrune::FileError(kestrune::joinPath(dir, "agevec.fmt"),
                                  "element 2 (" + std::to_string(periodsValue) +
                                      ") does not give a period count of 0 or more");
    in.mupicoef = loadValues(dir, "mupicoef.fmt", 4LL * T + 132);

    in.mortprfs = loadValues(dir, "mortprfs.fmt", 132);
    in.mort_pi = loadValues(dir, "mort_pi.fmt", 132);
    in.hsprobs = loadValues(dir, "hsprobs.fmt", 132);
    in.heal_pi = loadValues(dir, "heal_pi.fmt", 132);
    in.yprof = loadValues(dir, "yprof.fmt", 66);
    in.y_pi = loadValues(dir, "y_pi.fmt", 132);
    in.qcoefs = loadValues(dir, "qcoefs.fmt", 132);
    return in;
}

SampleSize sampleSize(const std::string& dir, const ModelInputs& inputs) {
    const std::string path = kestrune::joinPath(dir, "simvec.fmt");
    const double simValue = inputs.simvec.data[0], periodsValue = inputs.simvec.data[1];
    const SampleSize size{floorToInt(simValue), floorToInt(periodsValue)};
    if (size.numSim < 0)
        throw kestrune::FileError(path, "element 0 gives numSim " + std::to_string(simValue) + ", below 0");
    if (size.numSimPeriods < 0)
        throw kestrune::FileError(path,
                                  "element 1 gives numSimPeriods " + std::to_string(periodsValue) + ", below 0");
    const long long entries = (static_cast<long long>(size.numSimPeriods) + 1) * size.numSim;
    if (entries > INT32_MAX)
        throw kestrune::FileError(path, "a panel of " + std::to_string(entries) +
                                            " values does not fit in a matrix file");
    return size;
}

SampleInputs loadSampleInputs(const std::string& dir, SampleSize size) {
    const long long n = size.numSim;
    const long long panel = (static_cast<long long>(size.numSimPeriods) + 1) * size.numSim;
    SampleInputs in;
    in.pisim96 = loadValues(dir, "pisim96.fmt", n);
    in.agesim96 = loadValues(dir, "agesim96.fmt", n);
    in.asim96 = loadValues(dir, "asim96.fmt", n);
    in.ztacdfsim96 = loadValues(dir, "ztacdfsim96.fmt", n);
    in.healsimh = loadValues(dir, "healsimh.fmt", panel);
    in.healsimw = loadValues(dir, "healsimw.fmt", panel);
    in.marstatsimptr = loadValues(dir, "mstatsim.fmt", panel);
    in.xicdfsim = loadValues(dir, "xicdfsim.fmt", panel);
    in.epscdfsim = loadValues(dir, "epscdfsim.fmt", panel);
    return in;
}

}  // namespace kestrune45
