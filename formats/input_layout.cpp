/*
 * Builds constant descriptions of the input files of kestrune45 and kestrune20 and hands one out,
 * chosen by name or by looking into a directory. Small helpers shape the entries, and one builder
 * per program fills the parameter vectors, the coefficient files and the simulation sample.
 * layoutOf owns the two finished tables; detectLayout only turns file presence into a name and
 * then goes through layoutOf, so both routes return the same objects. fileNames flattens a table
 * into file names. No file is opened here: the tables state what a reader or writer has to hold
 * to.
 */
#include "formats/input_layout.h"

#include <filesystem>

#include "base/errors.h"

namespace kestrune::inputs {

namespace {

// Copied into each element that onOff makes, so a finished layout does not refer back to this
// list.
const std::vector<int> kOnOff = {0, 1};

// Leaves `allowed` empty, as no list applies to a real number. An Element stores only the
// pointers, so key and comment must outlive it; the string literals passed here last for the whole
// run.
Element real(const char* key, const char* comment) { return {key, comment, Kind::Real}; }
Element onOff(const char* key, const char* comment) { return {key, comment, Kind::Switch, kOnOff}; }

// One list for both programs, so a change here changes agevec for both. An element's place in the
// list is its place in the file: ageMax is not read, yet its entry must stay or numPeriods would
// move from the third place to the second.
std::vector<Element> ageElements() {
    return {{"ageMin", "age of model period 0", Kind::Signed},
            {"ageMax", "not read by the program (the last model age, by convention)", Kind::Unread},
            {"numPeriods", "number of model periods; the program expects 33", Kind::Whole}};
}

// These two numbers fix the size of the sample files: with numSim 1000 and numSimPeriods 10, a
// People file holds 1000 values, a Panel file 11 x 1000 = 11000 and a Rows file 11.
std::vector<Element> simElements() {
    return {{"numSim", "number of simulated individuals", Kind::Whole},
            {"numSimPeriods", "simulated periods after period 0", Kind::Whole}};
}

// The unused entries are named by their zero-based place (1 and 4) and keep the real parameters at
// places 0, 2 and 3. Both are Unread, so even NaN is acceptable in them.
std::vector<Element> medexElements() {
    return {real("rhoHC", "autocorrelation of the persistent medical shock"),
            {"unusedMedex1", "not read by the program", Kind::Unread},
            real("sigma_epsilon_sq", "variance of the persistent shock's innovation (sigma_epsilon squared)"),
            real("sigma_xi_sq", "variance of the transitory medical shock (sigma_xi squared)"),
            {"unusedMedex4", "read, no effect", Kind::Unread}};
}

// n is a minimum, not an exact size. The sizes used below follow from 33 model periods: 33 x 2
// sexes x 2 health states = 132, and 33 x 2 sexes = 66 where health plays no part.
FileSpec fixed(const char* stem, const char* comment, int n) { return {stem, comment, Count::Fixed, n}; }

// Lists are filled in the order the files are written. Inside a vector the order of the elements
// is the order of the values in the file, so a new element belongs at the place where the program
// reads it, not wherever it reads best.
ProgramLayout makeKestrune45() {
    ProgramLayout l{"kestrune45", {}, {}, {}};
    // Kinds follow how a value is used, not what it is called: switchCMin is a Real because a
    // fraction such as 0.5 is meaningful, while switchBeq is a Switch with no allowed list, so
    // whole numbers from 0 up pass. unusedSwitch7 holds place 7 so that switchBeq stays at place
    // 8.
    l.vectors = {
        {"job", "job.fmt", {{"jobNumber", "job number; nothing else in the run depends on it", Kind::Real}}},
        {"prefvec", "prefvec.fmt: preferences",
         {real("delta", "echoed in the log and parameter.txt; no computation uses it"),
          real("beta", "discount factor (1 when switchBeta = 1)"),
          real("nu", "curvature of the utility of consumption and of bequests"),
          real("omega", "curvature of the utility of medical goods"),
          real("bequestWeight", "raw bequest weight: phi0 = switchBeq * bequestWeight"),
          real("K0", "shifter of the bequest utility")}},
        {"asstvec", "asstvec.fmt: floor, estate tax, interest",
         {real("eMin", "consumption floor"), real("tauBeq", "estate tax rate"),
          real("exBeq", "estate tax exemption"), real("mu_r", "interest rate on assets")}},
        {"agevec", "agevec.fmt: ages", ageElements()},
        {"swchvec", "swchvec.fmt: switches",
         {onOff("switchMor", "0: survival 1, marital status carried forward"),
          onOff("switchBeta", "1: beta is set to 1"),
          onOff("switchY", "0: income is zero"),
          onOff("switchPrefShifter", "1: medical need from its moments and shocks; 0: 1e-20 everywhere"),
          onOff("switchTax", "0: no income tax"),
          onOff("switchZeta", "1: persistent medical shock discretised; 0: none"),
          onOff("switchXi", "1: transitory medical shock discretised; 0: none"),
          {"unusedSwitch7", "not read by the program", Kind::Unread},
          {"switchBeq", "multiplies the bequest weight (0 or more)", Kind::Switch},
          real("switchCMin", "multiple of the floor spending that bounds savings from above (not rounded)"),
          onOff("switchFloor", "0: the floor spending is eMin itself; 1: the spending reaching the floor's utility")}},
        {"simvec", "simvec.fmt: simulation size", simElements()},
        {"medexvec", "medexvec.fmt: medical shocks", medexElements()},
    };
    // A file of pi and pi^2 coefficients has two numbers per age and sex, hence 2 x 33 x 2 = 132
    // again. mupicoef carries such coefficients for the mean and then the variance; its size
    // depends on agevec, 4 x 33 + 132 = 264 for 33 periods.
    l.coefficients = {
        fixed("mu_mean", "intercept of the mean of log medical need, [age][sex][health]", 132),
        fixed("mu_stdev", "base standard deviation of log medical need, [age][sex][health]", 132),
        {"mupicoef", "pi and pi^2 coefficients of the mean of log medical need, then of its variance",
         Count::Periods4Plus},
        fixed("mortprfs", "intercept of the logit of two-period survival, [age][sex][health]", 132),
        fixed("mort_pi", "pi and pi^2 coefficients of that logit, [age][sex]", 132),
        fixed("hsprobs", "intercept of the logit of health 0 two periods on, [age][sex][health now]", 132),
        fixed("heal_pi", "pi and pi^2 coefficients of that logit, [age][sex]", 132),
        fixed("yprof", "intercept of log income, [age][sex]", 66),
        fixed("y_pi", "pi and pi^2 coefficients of log income, [age][sex]", 132),
        fixed("qcoefs", "out-of-pocket share of medical goods, [age][sex][health]", 132),
    };
    // Sizes here are exact and come from simvec, so changing numSim or numSimPeriods means that
    // these files have to be made anew.
    l.sample = {
        {"pisim96", "permanent-income rank of each individual (0 to 1)", Count::People},
        {"agesim96", "age of each individual in period 0", Count::People},
        {"asim96", "assets of each individual in period 0", Count::People},
        {"ztacdfsim96", "uniform draw for the persistent shock of period 0", Count::People},
        {"healsimh", "health history used for status 1 (periods x individuals)", Count::Panel},
        {"healsimw", "health history used for status 2", Count::Panel},
        {"mstatsim", "marital status history: 0 dead, 1 man, 2 woman, 3 not simulated", Count::Panel},
        {"xicdfsim", "uniform draws for the transitory shock", Count::Panel},
        {"epscdfsim", "uniform draws for the persistent shock's transitions", Count::Panel},
    };
    return l;
}

// Many stems match those of kestrune45, but contents and places can differ: bequestWeight is at
// place 3 of prefvec here and at place 4 there, because omega is absent. Look elements up by key
// within the right layout, never by a place learnt from the other program.
ProgramLayout makeKestrune20() {
    ProgramLayout l{"kestrune20", {}, {}, {}};
    // Place 7 of swchvec, unread by kestrune45, is switchRor here, with a list of its own because
    // 2 is a valid choice too. unusedSwitch9 is Signed rather than Unread: the program does read
    // it as a whole number, so it must still be finite although its value has no effect.
    l.vectors = {
        {"prefvec", "prefvec.fmt: preferences",
         {real("delta", "health shifter of utility: utility times 1 + delta * health"),
          real("beta", "discount factor (1 when switchBeta = 1)"),
          real("nu", "curvature of the utility of consumption and of bequests"),
          real("bequestWeight", "raw bequest weight: phi0 = switchBeq * bequestWeight"),
          real("K0", "shifter of the bequest utility")}},
        {"asstvec", "asstvec.fmt: floor, estate tax, returns",
         {real("eMin", "consumption floor (minimum cash on hand)"), real("tauBeq", "estate tax rate"),
          real("exBeq", "estate tax exemption"), real("mu_r", "mean net rate of return on savings"),
          real("sigma_r", "standard deviation of the return shock")}},
        {"agevec", "agevec.fmt: ages", ageElements()},
        {"swchvec", "swchvec.fmt: switches",
         {onOff("switchMor", "0: survival 1, marital status carried forward"),
          onOff("switchBeta", "1: beta is set to 1"),
          onOff("switchY", "0: income is zero"),
          onOff("switchPrefShifter", "0: mean and deviation of log medical costs are zero"),
          onOff("switchTax", "0: no income tax"),
          onOff("switchZeta", "1: persistent medical shock discretised; 0: none"),
          onOff("switchXi", "1: transitory medical shock discretised; 0: none"),
          {"switchRor", "1: random returns; 0: every return mu_r; 2: solver at mu_r, simulation with shocks",
           Kind::Switch, {0, 1, 2}},
          {"switchBeq", "multiplies the bequest weight (0 or more)", Kind::Switch},
          {"unusedSwitch9", "read as a whole number, no effect", Kind::Signed}}},
        {"simvec", "simvec.fmt: simulation size", simElements()},
        {"medexvec", "medexvec.fmt: medical shocks", medexElements()},
    };
    // hsprobs packs two intercepts, one for each current health, for 33 periods and 2 sexes: 2 x
    // 33 x 2 = 132.
    l.coefficients = {
        fixed("mnlnmxs", "intercept of the mean of log medical costs, [period][sex][health]", 132),
        fixed("stdlnmxs", "base standard deviation of log medical costs, [period][sex][health]", 132),
        {"mxpicoef", "pi and pi^2 coefficients of the mean of log medical costs, then of its variance",
         Count::Periods4Plus},
        fixed("mortprfs", "intercept of the logit of two-period survival, [period][sex][health]", 132),
        fixed("mort_pi", "pi and pi^2 coefficients of that logit, [period][sex]", 132),
        fixed("hsprobs", "intercepts of the logits of health 0 two periods on, given health 0 and 1, [period][sex]",
              132),
        fixed("heal_pi", "pi and pi^2 coefficients of those logits, [period][sex]", 132),
        fixed("yprof", "intercept of log income, [period][sex]", 66),
        fixed("y_pi", "pi and pi^2 coefficients of log income, [period][sex]", 132),
    };
    // rorshk has one value per period and none per person, so everyone in a period shares its
    // return shock. That is why its count is Rows and not Panel.
    l.sample = {
        {"pisim96", "permanent-income rank of each individual (0 to 1)", Count::People},
        {"agesim96", "age of each individual in period 0", Count::People},
        {"cohsim96", "cash on hand of each individual in period 0", Count::People},
        {"healsimh", "health history used for status 1 (periods x individuals)", Count::Panel},
        {"healsimw", "health history used for status 2", Count::Panel},
        {"mstatsim", "marital status history: 0 dead, 1 man, 2 woman, 3 not simulated", Count::Panel},
        {"ztacdfsim96", "uniform draw for the persistent shock of period 0", Count::People},
        {"xicdfsim", "uniform draws for the transitory shock", Count::Panel},
        {"epscdfsim", "uniform draws for the persistent shock's transitions", Count::Panel},
        {"rorshk", "return shock of each simulated period", Count::Rows},
    };
    return l;
}

}  // namespace

const ProgramLayout& layoutOf(const std::string& program) {
    // Both tables are built on the first call, whichever name is asked for, and live until the
    // program ends, so callers may keep the returned reference. The comparison below is exact,
    // case included.
    static const ProgramLayout k45 = makeKestrune45(), k20 = makeKestrune20();
    if (program == "kestrune45") return k45;
    if (program == "kestrune20") return k20;
    throw InputError("program \"" + program + "\" is neither kestrune45 nor kestrune20");
}

// The stems carry no extension, so it is added here. The result has one name per entry: 7 vectors,
// 10 coefficient files and 9 sample files give 26 names for kestrune45.
std::vector<std::string> fileNames(const ProgramLayout& layout) {
    std::vector<std::string> names;
    for (const VectorSpec& v : layout.vectors) names.push_back(std::string(v.stem) + ".fmt");
    // Looping over pointers to the two lists avoids copying them and keeps coefficients before
    // sample.
    for (const auto* files : {&layout.coefficients, &layout.sample})
        for (const FileSpec& f : *files) names.push_back(std::string(f.stem) + ".fmt");
    return names;
}

const ProgramLayout& detectLayout(const std::string& dir) {
    namespace fs = std::filesystem;
    // These two stems serve as markers because each occurs in one layout only; mortprfs or yprof,
    // for instance, occur in both. The other files of the set are not looked for, so a successful
    // result does not mean that the set is complete.
    const bool k45 = fs::exists(fs::path(dir) / "mu_mean.fmt");
    const bool k20 = fs::exists(fs::path(dir) / "mnlnmxs.fmt");
    // Equal flags mean both or neither, and k45 alone then tells which. A directory that does not
    // exist gives false twice and ends in the "no input set" message.
    if (k45 == k20)
        throw FileError(dir, k45 ? "holds the inputs of both programs (mu_mean.fmt and mnlnmxs.fmt)"
                                 : "holds no input set (neither mu_mean.fmt nor mnlnmxs.fmt)");
    return layoutOf(k45 ? "kestrune45" : "kestrune20");
}

}  // namespace kestrune::inputs
