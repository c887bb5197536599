#include "kestrune45/inputs.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "common/errors.h"
#include "common/run_frame.h"
#include "common/whole_number.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"

namespace kestrune45 {

std::string nonFiniteName(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "+infinity" : "-infinity";
}

void requireFinite(const std::string& path, const kestrune::Matrix& m, long long first, long long count) {
    for (long long k = first; k < first + count; ++k)
        if (!std::isfinite(m.data[static_cast<std::size_t>(k)]))
            throw kestrune::FileError(path, "element " + std::to_string(k) + " is " +
                                                nonFiniteName(m.data[static_cast<std::size_t>(k)]) +
                                                "; the model reads it and needs a finite number");
}

namespace {

// A file whose first `needed` values are all read.
kestrune::Matrix loadFinite(const std::string& dir, const char* name, long long needed) {
    kestrune::Matrix m = loadValues(dir, name, needed);
    requireFinite(kestrune::joinPath(dir, name), m, 0, needed);
    return m;
}

// A parameter vector of which only the listed elements are read.
kestrune::Matrix loadParameters(const std::string& dir, const char* name, long long needed,
                                std::initializer_list<int> read) {
    kestrune::Matrix m = loadValues(dir, name, needed);
    for (int k : read) requireFinite(kestrune::joinPath(dir, name), m, k, 1);
    return m;
}

}  // namespace

kestrune::Matrix loadValues(const std::string& dir, const char* name, long long needed) {
    const std::string path = kestrune::joinPath(dir, name);
    kestrune::Matrix m = kestrune::loadMatrix(path);
    if (static_cast<long long>(m.data.size()) < needed)
        throw kestrune::FileError(path, "holds " + std::to_string(m.data.size()) + " values, " +
                                            std::to_string(needed) + " are needed");
    return m;
}

int readJobNumber(const std::string& dir) {
    return kestrune::wholeElement(loadFinite(dir, "job.fmt", 1), kestrune::joinPath(dir, "job.fmt"), 0, "the job number");
}

ModelInputs loadModelInputs(const std::string& dir) {
    // Parameter vectors: NaN or infinity in an element the model reads ends the run.
    ModelInputs in;
    in.prefvec = loadFinite(dir, "prefvec.fmt", 6);
    in.asstvec = loadFinite(dir, "asstvec.fmt", 4);
    in.agevec = loadParameters(dir, "agevec.fmt", 3, {0, 2});
    in.swchvec = loadParameters(dir, "swchvec.fmt", 11, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10});
    in.simvec = loadFinite(dir, "simvec.fmt", 2);
    in.medexvec = loadParameters(dir, "medexvec.fmt", 5, {0, 2, 3});
    // Whole numbers: each must convert to an int before anything uses it.
    const std::string ages = kestrune::joinPath(dir, "agevec.fmt"), switches = kestrune::joinPath(dir, "swchvec.fmt"),
                      sizes = kestrune::joinPath(dir, "simvec.fmt");
    for (int k : {0, 1, 2, 3, 4, 5, 6, 8, 10}) kestrune::wholeElement(in.swchvec, switches, k, "a switch");
    kestrune::wholeElement(in.agevec, ages, 0, "ageMin");
    kestrune::wholeElement(in.agevec, ages, 2, "number of model periods");
    kestrune::wholeElement(in.simvec, sizes, 0, "numSim");
    kestrune::wholeElement(in.simvec, sizes, 1, "numSimPeriods");
    in.mu_mean = loadFinite(dir, "mu_mean.fmt", 132);
    in.mu_stdev = loadFinite(dir, "mu_stdev.fmt", 132);

    // The variance coefficients of the medical need sit behind 4T values.
    const double periodsValue = in.agevec.data[2];
    const int T = periodCount(in.agevec.data.data());
    if (T < 0)
        throw kestrune::FileError(kestrune::joinPath(dir, "agevec.fmt"),
                                  "element 2 (" + std::to_string(periodsValue) +
                                      ") does not give a period count of 0 or more");
    in.mupicoef = loadValues(dir, "mupicoef.fmt", 4LL * T + 132);
    requireFinite(kestrune::joinPath(dir, "mupicoef.fmt"), in.mupicoef, 0, 132);
    requireFinite(kestrune::joinPath(dir, "mupicoef.fmt"), in.mupicoef, 4LL * T, 132);

    in.mortprfs = loadFinite(dir, "mortprfs.fmt", 132);
    in.mort_pi = loadFinite(dir, "mort_pi.fmt", 132);
    in.hsprobs = loadFinite(dir, "hsprobs.fmt", 132);
    in.heal_pi = loadFinite(dir, "heal_pi.fmt", 132);
    in.yprof = loadFinite(dir, "yprof.fmt", 66);
    in.y_pi = loadFinite(dir, "y_pi.fmt", 132);
    in.qcoefs = loadFinite(dir, "qcoefs.fmt", 132);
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
