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

// Each input file is either read from the directory (`load`) or taken as it
// is from memory, then checked at once, so that the first fault found is the
// one a reader of the files in this order meets.
struct Source {
    const std::string& dir;
    bool load;
    std::string path(const char* name) const { return kestrune::joinPath(dir, name); }
};

// A file that must hold at least `needed` values.
void takeValues(const Source& src, kestrune::Matrix& m, const char* name, long long needed) {
    if (src.load) m = kestrune::loadMatrix(src.path(name));
    if (static_cast<long long>(m.data.size()) < needed)
        throw kestrune::FileError(src.path(name), "holds " + std::to_string(m.data.size()) + " values, " +
                                                      std::to_string(needed) + " are needed");
}

// A file whose first `needed` values are all read.
void takeFinite(const Source& src, kestrune::Matrix& m, const char* name, long long needed) {
    takeValues(src, m, name, needed);
    requireFinite(src.path(name), m, 0, needed);
}

// A parameter vector of which only the listed elements are read.
void takeParameters(const Source& src, kestrune::Matrix& m, const char* name, long long needed,
                    std::initializer_list<int> read) {
    takeValues(src, m, name, needed);
    for (int k : read) requireFinite(src.path(name), m, k, 1);
}

void takeModelInputs(const Source& src, ModelInputs& in) {
    // Parameter vectors: NaN or infinity in an element the model reads ends the run.
    takeFinite(src, in.prefvec, "prefvec.fmt", 6);
    takeFinite(src, in.asstvec, "asstvec.fmt", 4);
    takeParameters(src, in.agevec, "agevec.fmt", 3, {0, 2});
    takeParameters(src, in.swchvec, "swchvec.fmt", 11, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10});
    takeFinite(src, in.simvec, "simvec.fmt", 2);
    takeParameters(src, in.medexvec, "medexvec.fmt", 5, {0, 2, 3});
    // Whole numbers: each must convert to an int before anything uses it.
    const std::string ages = src.path("agevec.fmt"), switches = src.path("swchvec.fmt"), sizes = src.path("simvec.fmt");
    for (int k : {0, 1, 2, 3, 4, 5, 6, 8, 10}) kestrune::wholeElement(in.swchvec, switches, k, "a switch");
    kestrune::wholeElement(in.agevec, ages, 0, "ageMin");
    kestrune::wholeElement(in.agevec, ages, 2, "number of model periods");
    kestrune::wholeElement(in.simvec, sizes, 0, "numSim");
    kestrune::wholeElement(in.simvec, sizes, 1, "numSimPeriods");
    takeFinite(src, in.mu_mean, "mu_mean.fmt", 132);
    takeFinite(src, in.mu_stdev, "mu_stdev.fmt", 132);

    // The variance coefficients of the medical need sit behind 4T values.
    const double periodsValue = in.agevec.data[2];
    const int T = periodCount(in.agevec.data.data());
    if (T < 0)
        throw kestrune::FileError(src.path("agevec.fmt"), "element 2 (" + std::to_string(periodsValue) +
                                                              ") does not give a period count of 0 or more");
    takeValues(src, in.mupicoef, "mupicoef.fmt", 4LL * T + 132);
    requireFinite(src.path("mupicoef.fmt"), in.mupicoef, 0, 132);
    requireFinite(src.path("mupicoef.fmt"), in.mupicoef, 4LL * T, 132);

    takeFinite(src, in.mortprfs, "mortprfs.fmt", 132);
    takeFinite(src, in.mort_pi, "mort_pi.fmt", 132);
    takeFinite(src, in.hsprobs, "hsprobs.fmt", 132);
    takeFinite(src, in.heal_pi, "heal_pi.fmt", 132);
    takeFinite(src, in.yprof, "yprof.fmt", 66);
    takeFinite(src, in.y_pi, "y_pi.fmt", 132);
    takeFinite(src, in.qcoefs, "qcoefs.fmt", 132);
}

void takeSampleInputs(const Source& src, SampleSize size, SampleInputs& in) {
    const long long n = size.numSim;
    const long long panel = (static_cast<long long>(size.numSimPeriods) + 1) * size.numSim;
    takeValues(src, in.pisim96, "pisim96.fmt", n);
    takeValues(src, in.agesim96, "agesim96.fmt", n);
    takeValues(src, in.asim96, "asim96.fmt", n);
    takeValues(src, in.ztacdfsim96, "ztacdfsim96.fmt", n);
    takeValues(src, in.healsimh, "healsimh.fmt", panel);
    takeValues(src, in.healsimw, "healsimw.fmt", panel);
    takeValues(src, in.marstatsimptr, "mstatsim.fmt", panel);
    takeValues(src, in.xicdfsim, "xicdfsim.fmt", panel);
    takeValues(src, in.epscdfsim, "epscdfsim.fmt", panel);
}

void takeInputs(const Source& src, Inputs& in) {
    takeFinite(src, in.job, "job.fmt", 1);
    kestrune::wholeElement(in.job, src.path("job.fmt"), 0, "the job number");
    takeModelInputs(src, in.model);
    const SampleSize size = sampleSize(src.dir, in.model);
    takeSampleInputs(src, size, in.sample);
}

}  // namespace

int jobNumber(const Inputs& in) { return floorToInt(in.job.data[0]); }

ModelInputs loadModelInputs(const std::string& dir) {
    ModelInputs in;
    takeModelInputs({dir, true}, in);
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
    SampleInputs in;
    takeSampleInputs({dir, true}, size, in);
    return in;
}

Inputs loadInputs(const std::string& iofilesDir) {
    Inputs in;
    in.dir = iofilesDir;
    takeInputs({iofilesDir, true}, in);
    return in;
}

void checkInputs(const Inputs& inputs) {
    Inputs& in = const_cast<Inputs&>(inputs);  // taken as they are: nothing is changed
    takeInputs({inputs.dir, false}, in);
}

const InputFile kInputFiles[kInputFileCount] = {
    {"job.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.job; }},
    {"prefvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.prefvec; }},
    {"asstvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.asstvec; }},
    {"agevec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.agevec; }},
    {"swchvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.swchvec; }},
    {"simvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.simvec; }},
    {"medexvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.medexvec; }},
    {"mu_mean.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mu_mean; }},
    {"mu_stdev.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mu_stdev; }},
    {"mupicoef.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mupicoef; }},
    {"mortprfs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mortprfs; }},
    {"mort_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mort_pi; }},
    {"hsprobs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.hsprobs; }},
    {"heal_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.heal_pi; }},
    {"yprof.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.yprof; }},
    {"y_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.y_pi; }},
    {"qcoefs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.qcoefs; }},
    {"pisim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.pisim96; }},
    {"agesim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.agesim96; }},
    {"asim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.asim96; }},
    {"ztacdfsim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.ztacdfsim96; }},
    {"healsimh.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.healsimh; }},
    {"healsimw.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.healsimw; }},
    {"mstatsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.marstatsimptr; }},
    {"xicdfsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.xicdfsim; }},
    {"epscdfsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.epscdfsim; }},
};

kestrune::Matrix* inputMatrix(Inputs& in, std::string_view fileName) {
    for (const InputFile& f : kInputFiles)
        if (fileName == f.file) return &f.member(in);
    return nullptr;
}

}  // namespace kestrune45
