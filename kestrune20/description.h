// kestrune20 as its files show it (formats/model_description.h): the input
// files and what the program accepts in each, the panels and text files it
// writes, and what marks a directory as its own.
#pragma once

#include "formats/model_description.h"

namespace kestrune20 {

// The missing-value markers of the panels: amounts and shock values, and node
// indices.
constexpr double kMissingAmount = -100000;
// A negative value cannot be a position in a node array, so the marker cannot be mistaken for a
// node. Only the two index panels in kPanels carry it; amounts and shock values use
// kMissingAmount, and mssim2.fmt has no marker.
constexpr double kMissingIndex = -1;

// The first value of the parameter vectors outside the program's domains
// (parameter_domains.cpp, every row), keyed as the TOML files name it.
std::optional<kestrune::DomainRefusal> parameterDomainRefusal(const kestrune::VectorOf& vectors);

// The tables of the description, constant so that the program's own tables
// (its panels and input files with their members) are built from them at
// compile time.
namespace described {

using namespace kestrune::describing;

// The values of a coefficient file's block: 33 periods x 2 sexes x 2 (health
// states, or the pi and pi^2 coefficients); and of one value by period and sex.
inline constexpr long long kProfileBlock = 132;
// 33 periods x 2 sexes = 66, half of kProfileBlock because there is no health state or second
// coefficient; yprof.fmt is the file of this length. Both constants are written out as numbers, so
// a change in the number of periods has to be made in each.
inline constexpr long long kAgeSexCells = 66;

// The rows stand in the order of the values in prefvec.fmt, which the contents text in kInputs
// repeats, so the two change together. The bequest weight here is raw: a weight of 5 gives phi0 =
// 0 with switchBeq 0 and phi0 = 10 with switchBeq 2. Being finite is not enough for each solver:
// checkContinuousModel also asks for a positive nu and for 1 + delta * health above 0.
inline constexpr ElementDescription kPrefvec[] = {
    {"delta", "the health shifter of utility", "health shifter of utility: utility times 1 + delta * health",
     E::finite},
    {"beta", "the discount factor", "discount factor (1 when switchBeta = 1)", E::finite},
    {"nu", "the curvature of utility", "curvature of the utility of consumption and of bequests", E::finite},
    {"bequestWeight", "the raw bequest weight", "raw bequest weight: phi0 = switchBeq * bequestWeight", E::finite},
    {"K0", "the bequest shifter", "shifter of the bequest utility", E::finite},
};

// sigma_r is a standard deviation, while the shock sizes in kMedexvec are variances, so a return
// deviation of 0.05 is entered as 0.05 and not as 0.0025. The floor eMin is tied to nu:
// checkContinuousModel refuses a floor of 0 when nu is 1 or more, because utility at zero
// consumption is then minus infinity.
inline constexpr ElementDescription kAsstvec[] = {
    {"eMin", "the consumption floor", "consumption floor (minimum cash on hand)", E::finite},
    {"tauBeq", "the estate tax rate", "estate tax rate", E::finite},
    {"exBeq", "the estate tax exemption", "estate tax exemption", E::finite},
    {"mu_r", "the mean net rate of return", "mean net rate of return on savings", E::finite},
    {"sigma_r", "the standard deviation of the return on savings", "standard deviation of the return shock",
     E::finite},
};

// The unread middle row keeps its place so that numPeriods stays the third value; without it the
// number of periods would be looked for in the slot of ageMax. By the convention named there,
// ageMin 70 with 33 periods gives a last age of 70 + 33 - 1 = 102. The coefficient blocks in
// kInputs are sized for those 33 periods.
inline constexpr ElementDescription kAgevec[] = {
    {"ageMin", "the age of model period 0", "age of model period 0", E::whole, "ageMin"},
    {"ageMax", "not read", "not read by the program (the last model age, by convention)", E::unread},
    {"numPeriods", "the number of model periods", "number of model periods; the program expects 33",
     E::wholeNonNegative, "number of model periods"},
};

// The two numbers that end a row are the lowest and highest value, both allowed: switchRor runs
// from 0 to 2, and 2 has a meaning of its own. The senses differ, so 0 is not a common "off":
// switchBeta replaces beta when it is 1, while switchTax removes the tax when it is 0. switchBeq
// is a multiplier rather than a flag and so has no upper limit. The last row has no effect but
// holds the tenth place.
inline constexpr ElementDescription kSwchvec[] = {
    {"switchMor", "a switch", "0: survival 1, marital status carried forward", E::whole, "a switch", 0, 1},
    {"switchBeta", "a switch", "1: beta is set to 1", E::whole, "a switch", 0, 1},
    {"switchY", "a switch", "0: income is zero", E::whole, "a switch", 0, 1},
    {"switchPrefShifter", "a switch", "0: mean and deviation of log medical costs are zero", E::whole, "a switch", 0,
     1},
    {"switchTax", "a switch", "0: no income tax", E::whole, "a switch", 0, 1},
    {"switchZeta", "a switch", "1: persistent medical shock discretised; 0: none", E::whole, "a switch", 0, 1},
    {"switchXi", "a switch", "1: transitory medical shock discretised; 0: none", E::whole, "a switch", 0, 1},
    {"switchRor", "a switch", "1: random returns; 0: every return mu_r; 2: solver at mu_r, simulation with shocks",
     E::whole, "a switch", 0, 2},
    {"switchBeq", "a switch", "multiplies the bequest weight (0 or more)", E::whole, "a switch", 0, kAnyAbove},
    {"unusedSwitch9", "a switch without effect", "read as a whole number, no effect", E::whole, "a switch"},
};

// These two counts set the lengths of the sample files, so they have to be known before those
// lengths can be checked. numSimPeriods leaves out period 0, hence panels have one row more: 3000
// people and 10 periods mean 11 return shocks and 11 x 3000 = 33,000 values in a panel such as
// mstatsim.fmt.
inline constexpr ElementDescription kSimvec[] = {
    {"numSim", "the number of simulated individuals", "number of simulated individuals", E::wholeNonNegative,
     "numSim"},
    {"numSimPeriods", "the simulated periods", "simulated periods after period 0", E::wholeNonNegative,
     "numSimPeriods"},
};

// The unused rows are placeholders at positions 1 and 4, counted from 0, and their names carry
// those positions; removing the first would shift both variances by one place. The shock sizes are
// variances, so a transitory shock with standard deviation 0.5 is entered as 0.25.
inline constexpr ElementDescription kMedexvec[] = {
    {"rhoHC", "the autocorrelation of the persistent medical shock", "autocorrelation of the persistent medical shock",
     E::finite},
    {"unusedMedex1", "not read", "not read by the program", E::unread},
    {"sigma_epsilon_sq", "the variance of the persistent medical shock's innovation",
     "variance of the persistent shock's innovation (sigma_epsilon squared)", E::finite},
    {"sigma_xi_sq", "the variance of the transitory medical shock",
     "variance of the transitory medical shock (sigma_xi squared)", E::finite},
    {"unusedMedex4", "not read", "read, no effect", E::unread},
};

// `contents`: what the reader's length messages say the values are.
inline constexpr InputFileDescription kInputs[] = {
    {"prefvec.fmt", G::vector, "prefvec.fmt: preferences", L::elements, 0, kPrefvec,
     "delta, beta, nu, bequest weight, K0"},
    {"asstvec.fmt", G::vector, "asstvec.fmt: floor, estate tax, returns", L::elements, 0, kAsstvec,
     "eMin, tauBeq, exBeq, mu_r, sigma_r"},
    {"agevec.fmt", G::vector, "agevec.fmt: ages", L::elements, 0, kAgevec, "ageMin, -, number of model periods"},
    {"swchvec.fmt", G::vector, "swchvec.fmt: switches", L::elements, 0, kSwchvec, "the ten switches"},
    {"simvec.fmt", G::vector, "simvec.fmt: simulation size", L::elements, 0, kSimvec, "numSim, numSimPeriods"},
    {"medexvec.fmt", G::vector, "medexvec.fmt: medical shocks", L::elements, 0, kMedexvec,
     "rhoHC, -, variance of the persistent shock's innovation, variance of the transitory shock, -"},
    {"mnlnmxs.fmt", G::coefficients, "intercept of the mean of log medical costs, [period][sex][health]", L::fixed,
     kProfileBlock, {}, "mean of log medical costs by period, sex and health"},
    {"stdlnmxs.fmt", G::coefficients, "base standard deviation of log medical costs, [period][sex][health]",
     L::fixed, kProfileBlock, {}, "standard deviation of log medical costs by period, sex and health"},
    {"mxpicoef.fmt", G::coefficients,
     "pi and pi^2 coefficients of the mean of log medical costs, then of its variance", L::periods4Plus, 0, {},
     "permanent-income terms of the mean, then of the variance, of log medical costs"},
    {"mortprfs.fmt", G::coefficients, "intercept of the logit of two-period survival, [period][sex][health]",
     L::fixed, kProfileBlock, {}, "survival logit by period, sex and health"},
    {"mort_pi.fmt", G::coefficients, "pi and pi^2 coefficients of that logit, [period][sex]",
     L::fixed, kProfileBlock, {},
     "permanent-income terms of the survival logit"},
    {"hsprobs.fmt", G::coefficients,
     "intercepts of the logits of health 0 two periods on, given health 0 and 1, [period][sex]",
     L::fixed, kProfileBlock, {},
     "health logits by period and sex, given health 0 and 1"},
    {"heal_pi.fmt", G::coefficients, "pi and pi^2 coefficients of those logits, [period][sex]",
     L::fixed, kProfileBlock, {},
     "permanent-income terms of the health logits"},
    {"yprof.fmt", G::coefficients, "intercept of log income, [period][sex]", L::fixed, kAgeSexCells, {},
     "log income by period and sex"},
    {"y_pi.fmt", G::coefficients, "pi and pi^2 coefficients of log income, [period][sex]", L::fixed, kProfileBlock, {},
     "permanent-income terms of log income"},
    {"pisim96.fmt", G::sample, "permanent-income rank of each individual (0 to 1)", L::people, 0, {},
     "permanent-income rank of each individual"},
    {"agesim96.fmt", G::sample, "age of each individual in period 0", L::people, 0, {},
     "age of each individual in period 0"},
    {"cohsim96.fmt", G::sample, "cash on hand of each individual in period 0", L::people, 0, {},
     "cash on hand of each individual in period 0"},
    {"healsimh.fmt", G::sample, "health history used for status 1 (periods x individuals)", L::panel, 0, {},
     "health panel of numSimPeriods + 1 periods by numSim"},
    {"healsimw.fmt", G::sample, "health history used for status 2", L::panel, 0, {},
     "health panel of numSimPeriods + 1 periods by numSim"},
    {"mstatsim.fmt", G::sample, "marital status history: 0 dead, 1 man, 2 woman, 3 not simulated", L::panel, 0, {},
     "marital-status panel of numSimPeriods + 1 periods by numSim"},
    {"ztacdfsim96.fmt", G::sample, "uniform draw for the persistent shock of period 0", L::people, 0, {},
     "uniform draw for the period-0 persistent shock"},
    {"xicdfsim.fmt", G::sample, "uniform draws for the transitory shock", L::panel, 0, {},
     "uniform-draw panel for the transitory shock"},
    {"epscdfsim.fmt", G::sample, "uniform draws for the persistent shock's transitions", L::panel, 0, {},
     "uniform-draw panel for the persistent shock"},
    {"rorshk.fmt", G::sample, "return shock of each simulated period", L::rows, 0, {},
     "return shock of each of the numSimPeriods + 1 periods"},
};

// Row 0 of the flows is the period the sample starts in: nothing flows in it.
inline constexpr PanelDescription kPanels[] = {
    {"cohsim.fmt", "cohsim", K::Amount, "cash on hand after medical costs and any floor transfer", R::all,
     kMissingAmount},
    {"asstsim.fmt", "asstsim", K::Amount, "savings brought into the period", R::allButFirst, kMissingAmount},
    {"netIncomesim.fmt", "netIncomesim", K::Amount, "after-tax income, return on savings included", R::allButFirst,
     kMissingAmount},
    {"ztasim.fmt", "ztasim", K::Shock, "value of the persistent medical shock", R::all, kMissingAmount},
    {"ztaindexsim.fmt", "ztaindexsim", K::Index, "node of the persistent medical shock", R::all, kMissingIndex},
    {"xisim.fmt", "xisim", K::Shock, "value of the transitory medical shock", R::all, kMissingAmount},
    {"xiindexsim.fmt", "xiindexsim", K::Index, "node of the transitory medical shock", R::all, kMissingIndex},
    {"Medicaidsim.fmt", "Medicaidsim", K::Amount, "medical costs not paid by the person", R::allButFirst,
     kMissingAmount},
    {"medexsim.fmt", "medexsim", K::Amount, "medical costs paid by the person", R::allButFirst, kMissingAmount},
    {"conssim.fmt", "conssim", K::Amount, "consumption", R::all, kMissingAmount},
    {"beqsim.fmt", "beqsim", K::Amount, "bequest (periods of death)", R::allButFirst, kMissingAmount},
    {"mssim2.fmt", "mssim2", K::Status, "marital status as simulated", R::all, kNoMarker,
     "mstatsim.fmt"},
    {"transfersim.fmt", "transfersim", K::Amount, "public transfer", R::allButFirst, kMissingAmount},
};

// The second field tells when a file belongs to a run: in each run, with the rules written as
// text, or with the continuous solver. accuracy.txt is of the last kind, since the report comes
// from the reportSolve step that continuousKernels installs. A new text file needs a row here
// before textOutput can name it.
inline constexpr TextOutputDescription kTextOutputs[] = {
    {"xA.txt", T::always},           {"consumA.txt", T::always},           {"parameter.txt", T::always},
    {"imcprof1.txt", T::always},     {"survivalPro1.txt", T::always},      {"profheal1.txt", T::always},
    {"hcSingleLogMean1.txt", T::always}, {"hcSingleSigma1.txt", T::always}, {"cohsimMat.txt", T::always},
    {"consumptionsimMat.txt", T::always}, {"healthcostsimMat.txt", T::always}, {"zetaindsimMat.txt", T::always},
    {"marstatsimMat.txt", T::always}, {"age96.txt", T::always},            {"PI93.txt", T::always},
    {"healthsimhMat.txt", T::always}, {"healthsimwMat.txt", T::always},    {"PIMat.txt", T::always},
    {"valueF.txt", T::ruleText},     {"consumptionF.txt", T::ruleText},    {"bequestSF.txt", T::ruleText},
    {"accuracy.txt", T::continuous},
};

// Stands after the tables because it refers to them. The two file names, one from kInputs and one
// from kPanels, must stay equal to their entries there if a file is renamed. The function's
// address is a constant even though only its declaration is visible here. As an inline variable
// this is one object in the whole program, so the pointer in demo_data.cpp and the reference from
// description() lead to the same table.
inline constexpr kestrune::ModelDescription kDescription = {
    "kestrune20", kInputs, kPanels, kTextOutputs, "mnlnmxs.fmt", "medexsim.fmt", &parameterDomainRefusal,
};

}  // namespace described

// The program's code names its files through these: each name is checked
// against the description when the program is compiled.
consteval const char* inputFile(std::string_view file) { return kestrune::describedName(described::kInputs, file); }
// A consteval call has to be worked out by the compiler, so the argument must be a constant such
// as a literal; a name put together at run time does not compile. Each function looks in its own
// table: cohsim.fmt is a panel, while cohsim96.fmt is an input and belongs to inputFile.
consteval const char* panelFile(std::string_view file) { return kestrune::describedName(described::kPanels, file); }
consteval const char* textOutput(std::string_view file) {
    // A pointer that results from a constant evaluation can only point to static storage, so
    // callers may keep it for the whole run and must not free it.
    return kestrune::describedName(described::kTextOutputs, file);
}

// Returns a reference to described::kDescription itself, not a copy, so it stays valid for the
// whole program and its address can be compared with that of the table.
const kestrune::ModelDescription& description();

}  // namespace kestrune20
