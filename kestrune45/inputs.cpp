/*
 * Takes the input matrices through one InputReader, checking each group before the next one relies
 * on it. The order matters: the parameter vectors come first, because the period count in agevec
 * sets the length of some coefficient files and simvec sets the length of the sample files.
 * takeInputs chains the job, model and sample steps, and the public load functions run either that
 * chain or one part of it on a fresh Inputs. kInputFiles ties each file name to its member, and
 * the steps find their matrix through it.
 */
#include "kestrune45/inputs.h"

#include <initializer_list>
#include <utility>

#include "base/errors.h"
#include "driver/input_reader.h"
#include "formats/sample_shape.h"
#include "formats/whole_number.h"
#include "driver/run_frame.h"
#include "kestrune45/description.h"
#include "kestrune45/parameter_domains.h"
#include "kestrune45/parameters.h"
#include "kestrune45/profiles.h"

namespace kestrune45 {

namespace {

using kestrune::InputFileDescription;
using kestrune::InputGroup;
using kestrune::InputLength;
using kestrune::InputReader;

// Dereferences the lookup without a test, so a described file must also have its row in
// kInputMembers.
kestrune::Matrix& memberOf(Inputs& in, const InputFileDescription& f) { return *inputMatrix(in, f.file); }

// A parameter vector: one value per element, each that the model reads a
// finite number (NaN or infinity there ends the run).
void takeVector(const InputReader& r, Inputs& in, const InputFileDescription& f) {
    kestrune::Matrix& m = memberOf(in, f);
    // The length is settled before the loop below addresses elements by position. Elements marked
    // unread are passed over there, so a NaN in one of them does not end the run.
    r.take(m, f.file, static_cast<long long>(f.elements.size()));
    for (std::size_t k = 0; k < f.elements.size(); ++k)
        if (f.elements[k].kind != kestrune::ElementKind::unread) r.finite(m, f.file, static_cast<long long>(k));
}

// The whole numbers of a vector: each must convert to an int before anything uses it.
void takeWholes(const InputReader& r, Inputs& in, const char* file) {
    // The name must be one in the description, since the result is dereferenced at once. Elements
    // without a readAs are left alone, which lets a real number sit among the whole ones.
    const InputFileDescription& f = *kestrune::findInputFile(description(), file);
    for (std::size_t k = 0; k < f.elements.size(); ++k)
        if (f.elements[k].readAs) r.whole(memberOf(in, f), f.file, static_cast<long long>(k), f.elements[k].readAs);
}

// The job file is known by its place, first in the description, so the order of that list matters
// here and in takeInputs.
bool isJob(const InputFileDescription& f) { return f.file == description().inputs.front().file; }

void takeModelInputs(const InputReader& r, Inputs& in) {
    // All the parameter vectors are taken before anything is derived from them. The job vector is
    // left out, so loadModelInputs works without reading it.
    for (const InputFileDescription& f : description().inputs)
        if (f.group == InputGroup::vector && !isJob(f)) takeVector(r, in, f);
    for (const char* file : {inputFile("swchvec.fmt"), inputFile("agevec.fmt"), inputFile("simvec.fmt")})
        takeWholes(r, in, file);
    // Runs before the coefficient files are touched, so a parameter outside its domain is reported
    // ahead of a fault in those files.
    checkParameterDomains(in, r.dir);

    int T = 0;
    for (const InputFileDescription& f : description().inputs) {
        if (f.group != InputGroup::coefficients) continue;
        kestrune::Matrix& m = memberOf(in, f);
        // A fixed file has its length in the description and is checked for finite values from end
        // to end. The others get their length from T below.
        if (f.length == InputLength::fixed) {
            r.take(m, f.file, f.count);
            r.finite(m, f.file, 0, f.count);
            continue;
        }
        // The variance coefficients of the medical need sit behind 4T values.
        const double periodsValue = in.model.agevec.data[2];
        // T comes from agevec, which the first loop has already taken and checked. A negative
        // count is refused here because it would give a negative offset and length below; 0 is
        // accepted. The message quotes the element as the double it was stored as.
        T = periodCount(in.model.agevec.data.data());
        if (T < 0)
            throw kestrune::FileError(
                r.path(inputFile("agevec.fmt")),
                "element 2 (" + std::to_string(periodsValue) + ") does not give a period count of 0 or more");
        r.take(m, f.file, kestrune::requiredValues(f, T, 0, 0));
        r.finite(m, f.file, 0, described::kProfileBlock);
        // The second block starts at 4T, for example at value 132 when T is 33. 4LL makes the
        // product a long long, so a large T cannot overflow an int.
        r.finite(m, f.file, 4LL * T, described::kProfileBlock);
    }
}

// The lengths depend on numSim and numSimPeriods, so the period count is passed as 0. size has to
// come from the simvec that belongs to the same run.
void takeSampleInputs(const InputReader& r, SampleSize size, Inputs& in) {
    for (const InputFileDescription& f : description().inputs)
        if (f.group == InputGroup::sample)
            r.take(memberOf(in, f), f.file, kestrune::requiredValues(f, 0, size.numSim, size.numSimPeriods));
}

void takeInputs(const InputReader& r, Inputs& in) {
    // job.fmt: the job number, read first.
    const InputFileDescription& job = description().inputs.front();
    // The job vector is taken before its whole-number check, because takeWholes reads elements
    // that must already be there.
    takeVector(r, in, job);
    takeWholes(r, in, job.file);
    takeModelInputs(r, in);
    // Possible only now: the sample's dimensions are read from simvec, which takeModelInputs has
    // just filled.
    const SampleSize size = sampleSize(r.dir, in.model);
    takeSampleInputs(r, size, in);
}

}  // namespace

// Reads element 0 without a length check, so the job matrix must be filled, as it is after
// loadInputs. An Inputs made by loadModelInputs alone never carries it.
int jobNumber(const Inputs& in) { return kestrune::storedInt(in.job.data[0]); }

ModelInputs loadModelInputs(const std::string& dir) {
    Inputs in;
    takeModelInputs({dir, true}, in);
    // in.model is a member of a local, which a plain return would copy; the move hands over the
    // sixteen matrices instead.
    return std::move(in.model);
}

// dir serves only to build the path handed to sampleShape; the numbers come from the simvec
// already in memory.
SampleSize sampleSize(const std::string& dir, const ModelInputs& inputs) {
    const kestrune::InputFileDescription& f = kestrune::sampleShapeFile(description());
    return kestrune::sampleShape(description(), inputs.simvec, kestrune::joinPath(dir, f.file));
}

SampleInputs loadSampleInputs(const std::string& dir, SampleSize size) {
    Inputs in;
    takeSampleInputs({dir, true}, size, in);
    return std::move(in.sample);
}

// loadInputs and checkInputs pass the same takeInputs, so a check added there reaches both files
// on disk and inputs built in memory.
Inputs loadInputs(const std::string& iofilesDir) { return kestrune::loadInputFiles(iofilesDir, takeInputs); }

void checkInputs(const Inputs& inputs) { kestrune::checkInputFiles(inputs, takeInputs); }

namespace {

// Each file with its member (pairByFile puts them in the description's reading order).
constexpr InputFile kInputMembers[] = {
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

}  // namespace

// constinit demands that the table be built at compile time. It is therefore ready for
// initialisers that run at program start in other sources, and a pairing that cannot be evaluated
// then fails to compile.
constinit const InputTable kInputFiles = kestrune::pairByFile(kInputMembers, described::kDescription.inputs);

}  // namespace kestrune45
