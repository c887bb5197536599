#include "kestrune45/inputs.h"

#include <cstdint>
#include <initializer_list>

#include "base/errors.h"
#include "driver/input_reader.h"
#include "driver/run_frame.h"
#include "kestrune45/parameter_domains.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"

namespace kestrune45 {

namespace {

using kestrune::InputReader;

// A file whose first `needed` values are all read.
void takeFinite(const InputReader& r, kestrune::Matrix& m, const char* name, long long needed) {
    r.take(m, name, needed);
    r.finite(m, name, 0, needed);
}

// A parameter vector of which only the listed elements are read.
void takeParameters(const InputReader& r, kestrune::Matrix& m, const char* name, long long needed,
                    std::initializer_list<int> read) {
    r.take(m, name, needed);
    for (int k : read) r.finite(m, name, k);
}

void takeModelInputs(const InputReader& r, ModelInputs& in) {
    // Parameter vectors: NaN or infinity in an element the model reads ends the run.
    takeFinite(r, in.prefvec, "prefvec.fmt", 6);
    takeFinite(r, in.asstvec, "asstvec.fmt", 4);
    takeParameters(r, in.agevec, "agevec.fmt", 3, {0, 2});
    takeParameters(r, in.swchvec, "swchvec.fmt", 11, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10});
    takeFinite(r, in.simvec, "simvec.fmt", 2);
    takeParameters(r, in.medexvec, "medexvec.fmt", 5, {0, 2, 3});
    // Whole numbers: each must convert to an int before anything uses it.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 8, 10}) r.whole(in.swchvec, "swchvec.fmt", k, "a switch");
    r.whole(in.agevec, "agevec.fmt", 0, "ageMin");
    r.whole(in.agevec, "agevec.fmt", 2, "number of model periods");
    r.whole(in.simvec, "simvec.fmt", 0, "numSim");
    r.whole(in.simvec, "simvec.fmt", 1, "numSimPeriods");
    checkParameterDomains(in, r.dir);
    takeFinite(r, in.mu_mean, "mu_mean.fmt", 132);
    takeFinite(r, in.mu_stdev, "mu_stdev.fmt", 132);

    // The variance coefficients of the medical need sit behind 4T values.
    const double periodsValue = in.agevec.data[2];
    const int T = periodCount(in.agevec.data.data());
    if (T < 0)
        throw kestrune::FileError(r.path("agevec.fmt"), "element 2 (" + std::to_string(periodsValue) +
                                                              ") does not give a period count of 0 or more");
    r.take(in.mupicoef, "mupicoef.fmt", 4LL * T + 132);
    r.finite(in.mupicoef, "mupicoef.fmt", 0, 132);
    r.finite(in.mupicoef, "mupicoef.fmt", 4LL * T, 132);

    takeFinite(r, in.mortprfs, "mortprfs.fmt", 132);
    takeFinite(r, in.mort_pi, "mort_pi.fmt", 132);
    takeFinite(r, in.hsprobs, "hsprobs.fmt", 132);
    takeFinite(r, in.heal_pi, "heal_pi.fmt", 132);
    takeFinite(r, in.yprof, "yprof.fmt", 66);
    takeFinite(r, in.y_pi, "y_pi.fmt", 132);
    takeFinite(r, in.qcoefs, "qcoefs.fmt", 132);
}

void takeSampleInputs(const InputReader& r, SampleSize size, SampleInputs& in) {
    const long long n = size.numSim;
    const long long panel = (static_cast<long long>(size.numSimPeriods) + 1) * size.numSim;
    r.take(in.pisim96, "pisim96.fmt", n);
    r.take(in.agesim96, "agesim96.fmt", n);
    r.take(in.asim96, "asim96.fmt", n);
    r.take(in.ztacdfsim96, "ztacdfsim96.fmt", n);
    r.take(in.healsimh, "healsimh.fmt", panel);
    r.take(in.healsimw, "healsimw.fmt", panel);
    r.take(in.marstatsimptr, "mstatsim.fmt", panel);
    r.take(in.xicdfsim, "xicdfsim.fmt", panel);
    r.take(in.epscdfsim, "epscdfsim.fmt", panel);
}

void takeInputs(const InputReader& r, Inputs& in) {
    takeFinite(r, in.job, "job.fmt", 1);
    r.whole(in.job, "job.fmt", 0, "the job number");
    takeModelInputs(r, in.model);
    const SampleSize size = sampleSize(r.dir, in.model);
    takeSampleInputs(r, size, in.sample);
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

Inputs loadInputs(const std::string& iofilesDir) { return kestrune::loadInputFiles(iofilesDir, takeInputs); }

void checkInputs(const Inputs& inputs) { kestrune::checkInputFiles(inputs, takeInputs); }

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

}  // namespace kestrune45
