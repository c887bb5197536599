/*
 * Takes the model's input matrices, checks them against the description table and hands them on.
 * The order matters: the vectors come first because they hold the sizes, the period count for the
 * coefficient files and the sample shape for the simulation files. Loading from a directory and
 * checking matrices already in memory both run takeInputs, so the two share one set of rules.
 * checkSimulatedIndividuals is a later pass that needs the finished parameters and looks at each
 * person only in the periods he or she is alive.
 */
#include "kestrune20/inputs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "driver/input_reader.h"
#include "numerics/interp.h"
#include "driver/run_frame.h"
#include "formats/sample_shape.h"
#include "formats/whole_number.h"
#include "kestrune20/description.h"
#include "kestrune20/parameter_domains.h"
#include "kestrune20/parameters.h"
#include "kestrune20/simulation.h"

namespace kestrune20 {

namespace {

using kestrune::FileError;
using kestrune::Matrix;

using kestrune::shortNumber;

using kestrune::InputFileDescription;
using kestrune::InputGroup;
using kestrune::InputLength;
using kestrune::InputReader;

// The lookup result is dereferenced untested, so a file named in the description must also have an
// entry in kInputMembers.
Matrix& memberOf(Inputs& in, const InputFileDescription& f) { return *inputMatrix(in, f.file); }

// Every input file of the group with the values it must hold, as the
// description gives them; the reader's messages say what the values are.
template <class Count>
void takeGroup(const InputReader& r, Inputs& in, InputGroup group, const Count& needed) {
    // The description's order decides which file is taken, and so which error is reported, first.
    // The callable gives the value count, which lets one loop serve groups sized by nothing, by
    // periods or by the sample.
    for (const InputFileDescription& f : description().inputs)
        if (f.group == group) r.take(memberOf(in, f), f.file, needed(f), f.contents);
}

// The whole numbers of a vector: every one must convert before anything uses it.
void takeWholes(const InputReader& r, Inputs& in, const char* file) {
    const InputFileDescription& f = *kestrune::findInputFile(description(), file);
    // readAs serves as both switch and label: an element without one is not required to be whole,
    // and one with it passes the text on to the reader.
    for (std::size_t k = 0; k < f.elements.size(); ++k)
        if (f.elements[k].readAs) r.whole(memberOf(in, f), f.file, static_cast<long long>(k), f.elements[k].readAs);
}

kestrune::SampleShape sampleShape(const InputReader& r, const ModelInputs& in) {
    return kestrune::sampleShape(description(), in.simvec, r.path(kestrune::sampleShapeFile(description()).file));
}

// Runs in stages, each relying on the one before: vectors present, their elements finite, the
// counts whole, the parameters in their domains, and only then the coefficient files, whose
// required length depends on the period count. The sample part of the inputs is not filled here.
void takeModelInputs(const InputReader& r, Inputs& all) {
    ModelInputs& in = all.model;
    takeGroup(r, all, InputGroup::vector,
              [](const InputFileDescription& f) { return kestrune::requiredValues(f, 0, 0, 0); });

    // Every element the model reads must be a finite number.
    for (const InputFileDescription& f : description().inputs)
        if (f.group == InputGroup::vector)
            for (std::size_t k = 0; k < f.elements.size(); ++k)
                if (f.elements[k].kind != kestrune::ElementKind::unread)
                    r.finite(memberOf(all, f), f.file, static_cast<long long>(k));

    // Whole numbers: every one of them must convert before anything uses it.
    takeWholes(r, all, inputFile("swchvec.fmt"));
    takeWholes(r, all, inputFile("agevec.fmt"));
    // The optional is dereferenced without a test, so element 2 must be among those takeWholes has
    // just converted.
    const int periods = *kestrune::wholeNumber(in.agevec.data[2]);
    if (periods < 0)
        throw FileError(r.path(inputFile("agevec.fmt")),
                        "element 2 gives " + std::to_string(periods) + " model periods; it must not be negative");
    // Called for its checks alone; the result is dropped. takeInputs computes the shape again when
    // it needs the numbers.
    sampleShape(r, in);
    checkParameterDomains(all, r.dir);

    takeGroup(r, all, InputGroup::coefficients,
              [&](const InputFileDescription& f) { return kestrune::requiredValues(f, periods, 0, 0); });
    for (const InputFileDescription& f : description().inputs) {
        if (f.group != InputGroup::coefficients) continue;
        if (f.length == InputLength::fixed) {
            r.finite(memberOf(all, f), f.file, 0, f.count);
        } else {
            // A file whose length varies is checked in two blocks only, one at the start and one
            // at 4 * periods: with 10 periods the second begins at value 40. Values outside both
            // blocks are not tested for being finite here.
            r.finite(memberOf(all, f), f.file, 0, described::kProfileBlock);
            r.finite(memberOf(all, f), f.file, 4LL * periods, described::kProfileBlock);
        }
    }
}

// The sizes are arguments because the callers get them differently: takeInputs from simvec.fmt,
// readSimulationInputs from parameters already built.
void takeSimulationInputs(const InputReader& r, int numSim, int numSimPeriods, Inputs& in) {
    takeGroup(r, in, InputGroup::sample,
              [&](const InputFileDescription& f) { return kestrune::requiredValues(f, 0, numSim, numSimPeriods); });
}

void takeInputs(const InputReader& r, Inputs& in) {
    takeModelInputs(r, in);
    // simvec.fmt is checked by now.
    const kestrune::SampleShape shape = sampleShape(r, in.model);
    takeSimulationInputs(r, shape.numSim, shape.numSimPeriods, in);
}

}  // namespace

ModelInputs readModelInputs(const std::string& iofilesPath) {
    Inputs in;
    takeModelInputs(InputReader{iofilesPath}, in);
    // A member of a local is not moved implicitly on return; without std::move the matrices would
    // be copied.
    return std::move(in.model);
}

SimulationInputs readSimulationInputs(const std::string& iofilesPath, const Parameters& par) {
    Inputs in;
    takeSimulationInputs(InputReader{iofilesPath}, par.numSim, par.numSimPeriods, in);
    return std::move(in.sample);
}

Inputs loadInputs(const std::string& iofilesDir) { return kestrune::loadInputFiles(iofilesDir, takeInputs); }

void checkInputs(const Inputs& inputs) { kestrune::checkInputFiles(inputs, takeInputs); }

namespace {

// Each file with its member (pairByFile puts them in the description's reading order).
constexpr InputFile kInputMembers[] = {
    {"prefvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.prefvec; }},
    {"asstvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.asstvec; }},
    {"agevec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.agevec; }},
    {"swchvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.swchvec; }},
    {"simvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.simvec; }},
    {"medexvec.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.medexvec; }},
    {"mnlnmxs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mnlnmxs; }},
    {"stdlnmxs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.stdlnmxs; }},
    {"mxpicoef.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mxpicoef; }},
    {"mortprfs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mortprfs; }},
    {"mort_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.mort_pi; }},
    {"hsprobs.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.hsprobs; }},
    {"heal_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.heal_pi; }},
    {"yprof.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.yprof; }},
    {"y_pi.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.model.y_pi; }},
    {"pisim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.pisim96; }},
    {"agesim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.agesim96; }},
    {"cohsim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.cohsim96; }},
    {"healsimh.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.healsimh; }},
    {"healsimw.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.healsimw; }},
    {"mstatsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.mstatsim; }},
    {"ztacdfsim96.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.ztacdfsim96; }},
    {"xicdfsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.xicdfsim; }},
    {"epscdfsim.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.epscdfsim; }},
    {"rorshk.fmt", [](Inputs& in) -> kestrune::Matrix& { return in.sample.rorshk; }},
};

}  // namespace

// constinit makes the compiler build the table, so code that runs during static initialisation can
// already use it.
constinit const InputTable kInputFiles = kestrune::pairByFile(kInputMembers, described::kDescription.inputs);

void checkSimulatedIndividuals(const SimulationInputs& sim, const Parameters& par, const std::string& iofilesPath) {
    const InputReader r{iofilesPath};
    const int n = par.numSim;
    const int last = par.numSimPeriods;
    // A working copy, because settleStatuses takes writable rows and sim is const. There are last
    // + 1 rows, period 0 included, of n people each; the cast comes before the product so that it
    // cannot overflow an int.
    std::vector<double> status(sim.mstatsim.data.begin(),
                               sim.mstatsim.data.begin() + (static_cast<std::size_t>(last) + 1) * n);
    std::vector<double*> rows = kestrune::rowPointers(status.data(), last + 1, n);
    // Must come before the loop, which judges people by the settled statuses and not by those in
    // the file.
    settleStatuses(rows.data(), sim.agesim96.data.data(), par, 0, n);

    // Index 0 goes with status 1 and index 1 with status 2, the same order as g below.
    const double* health[2] = {sim.healsimh.data.data(), sim.healsimw.data.data()};
    const char* healthFile[2] = {inputFile("healsimh.fmt"), inputFile("healsimw.fmt")};
    for (int i = 0; i < n; ++i) {
        const double first = rows[0][i];
        if (first == 0 || first == 3) continue;  // not simulated
        const std::string who = "individual " + std::to_string(i) + " (column, from 0)";
        if (first != 1 && first != 2)
            throw FileError(r.path(inputFile("mstatsim.fmt")),
                            who + " has status " + shortNumber(first) + " in period 0; it must be 0, 1, 2 or 3");
        // What the simulation reads of this person must be a number (NaN
        // marks a missing value, allowed only where nothing reads it).
        const std::string person = "simulated individual " + std::to_string(i);
        for (const auto& [m, name] : {std::pair{&sim.pisim96, inputFile("pisim96.fmt")},
                                      {&sim.agesim96, inputFile("agesim96.fmt")},
                                      {&sim.cohsim96, inputFile("cohsim96.fmt")},
                                      {&sim.ztacdfsim96, inputFile("ztacdfsim96.fmt")}})
            r.finiteFor(*m, name, i, person);
        // The model period of simulation period 0. With ageMin 70, a person aged 74 has offset 4
        // and is in model period 7 when t = 3. The age has passed finiteFor by now.
        const double offset = kestrune::storedWhole(sim.agesim96.data[i]) - par.ageMin;
        for (int t = 0; t <= last; ++t) {
            const double s = rows[t][i];
            // Leaving the loop here means missing health values and shocks after death are
            // accepted.
            if (s == 0) break;  // dead from here on
            const double tm = offset + t;
            // Written as a negated range so that a NaN would fail it too.
            if (!(tm >= 0 && tm <= kPeriods - 1))
                throw FileError(r.path(inputFile("agesim96.fmt")),
                                who + " is alive in period " + std::to_string(t) + " at age " +
                                    shortNumber(sim.agesim96.data[i] + t) + ", model period " + shortNumber(tm) +
                                    ", outside the model's periods 0 to 32 (statuses in mstatsim.fmt)");
            // The status of this period picks the health file, so a person whose status changes is
            // checked against the file that then applies. Status 3 has no health check but still
            // needs its shocks below.
            if (s == 1 || s == 2) {
                const int g = s == 1 ? 0 : 1;
                const double v = health[g][static_cast<std::size_t>(t) * n + i];
                const auto h = kestrune::wholeNumber(v);
                // The empty optional is tested first, since the comparisons dereference it.
                if (!h || (*h != 0 && *h != 1))
                    throw FileError(r.path(healthFile[g]), who + ", period " + std::to_string(t) + ": health " +
                                                               shortNumber(v) + " is neither 0 nor 1");
            }
            // Row t, column i: with n = 1000, period 2 of person 5 is value 2005.
            const long long k = static_cast<long long>(t) * n + i;
            const std::string when = person + ", period " + std::to_string(t);
            r.finiteFor(sim.xicdfsim, inputFile("xicdfsim.fmt"), k, when);
            // Period 0 needs neither of these shocks, so their first entries may be missing.
            if (t > 0) {
                r.finiteFor(sim.epscdfsim, inputFile("epscdfsim.fmt"), k, when);
                // With a random return, period t's return shock is read while anyone is alive.
                if (par.switchRor != 0) {
                    const std::string alive = "period " + std::to_string(t) + ", in which " + person + " is alive";
                    // Indexed by t alone: one return shock per period is shared by everybody, so a
                    // missing one is an error only if some simulated person is alive then.
                    r.finiteFor(sim.rorshk, inputFile("rorshk.fmt"), t, alive);
                }
            }
        }
    }
}

}  // namespace kestrune20
