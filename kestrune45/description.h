// kestrune45 as its files show it (formats/model_description.h): the input
// files and what the program accepts in each, the panels and text files it
// writes, and what marks a directory as its own.
#pragma once

#include "formats/model_description.h"

namespace kestrune45 {

// The missing-value markers of the panels: amounts and shock values, and node
// indices (the medical need and out-of-pocket share too).
constexpr double kMissingAmount = -100000;
// Node indices count from 0, so -1 cannot be taken for a node and 0 stays a real one.
constexpr double kMissingIndex = -1;

// The first value of the parameter vectors outside the program's domains
// (parameter_domains.cpp, every row), keyed as the TOML files name it.
std::optional<kestrune::DomainRefusal> parameterDomainRefusal(const kestrune::VectorOf& vectors);

// The tables of the description, constant so that the program's own tables
// (its panels and input files with their members) are built from them at
// compile time.
namespace described {

using namespace kestrune::describing;

// The values of a coefficient file's block: 33 ages x 2 sexes x 2 (health
// states, or the pi and pi^2 coefficients); and of one value by age and sex.
inline constexpr long long kProfileBlock = 132;
// 33 ages x 2 sexes = 66. A file with both a pi and a pi^2 coefficient per age and sex needs twice
// that and takes kProfileBlock instead.
inline constexpr long long kAgeSexCells = 66;

// A vector file's table has one row per value. Even this single value has a table, so that its row
// in kInputs has the same shape as those of the other vector files.
inline constexpr ElementDescription kJob[] = {
    {"jobNumber", "the job number", "job number; nothing else in the run depends on it", E::whole, "the job number"},
};

// E::finite sets no range here; narrower domains are the business of parameterDomainRefusal. The
// solvers lean on such domains: they raise to the power -1 / nu, and take logarithms instead of
// powers where nu or omega equals 1, since 1 - nu and 1 - omega are divisors. K0 is added to the
// net bequest before the power -nu, so a positive K0 keeps the marginal utility finite at a net
// bequest of zero.
inline constexpr ElementDescription kPrefvec[] = {
    {"delta", "echoed only", "echoed in the log and parameter.txt; no computation uses it", E::finite},
    {"beta", "the discount factor", "discount factor (1 when switchBeta = 1)", E::finite},
    {"nu", "the curvature of the utility of consumption", "curvature of the utility of consumption and of bequests",
     E::finite},
    {"omega", "the curvature of the utility of medical goods", "curvature of the utility of medical goods", E::finite},
    {"bequestWeight", "the raw bequest weight", "raw bequest weight: phi0 = switchBeq * bequestWeight", E::finite},
    {"K0", "the bequest shifter", "shifter of the bequest utility", E::finite},
};

// The estate tax bites only on the part above exBeq: with tauBeq = 0.4, one more unit left behind
// adds 1 to the net bequest up to exBeq and 0.6 beyond it. The interest mu_r earns is taxed
// together with income, so the net return depends on the bracket reached. eMin is the floor
// spending itself only when switchFloor is 0.
inline constexpr ElementDescription kAsstvec[] = {
    {"eMin", "the consumption floor", "consumption floor", E::finite},
    {"tauBeq", "the estate tax rate", "estate tax rate", E::finite},
    {"exBeq", "the estate tax exemption", "estate tax exemption", E::finite},
    {"mu_r", "the interest rate on assets", "interest rate on assets", E::finite},
};

// ageMax keeps its row although it is not read, because it stands between two values that are. The
// 33 expected in numPeriods is the same 33 that is built into kProfileBlock and kAgeSexCells, so a
// different number of ages means changing those constants and the coefficient files as well.
inline constexpr ElementDescription kAgevec[] = {
    {"ageMin", "the age of model period 0", "age of model period 0", E::whole, "ageMin"},
    {"ageMax", "not read", "not read by the program (the last model age, by convention)", E::unread},
    {"numPeriods", "the number of model periods", "number of model periods; the program expects 33",
     E::wholeNonNegative, "number of model periods"},
};

// Rows follow the order of the values, counted from 0: unusedSwitch7 is at position 7, and
// removing it would move switchBeq, switchCMin and switchFloor. Two entries are not on/off
// switches. switchBeq scales the bequest weight, so 2 with a raw weight of 5 gives phi0 = 10, and
// it has no upper limit. switchCMin may be a fraction: with cash 10, floor spending 4 and
// switchCMin 1.5, savings must stay below 10 - 6 = 4.
inline constexpr ElementDescription kSwchvec[] = {
    {"switchMor", "a switch", "0: survival 1, marital status carried forward", E::whole, "a switch", 0, 1},
    {"switchBeta", "a switch", "1: beta is set to 1", E::whole, "a switch", 0, 1},
    {"switchY", "a switch", "0: income is zero", E::whole, "a switch", 0, 1},
    {"switchPrefShifter", "a switch", "1: medical need from its moments and shocks; 0: 1e-20 everywhere", E::whole,
     "a switch", 0, 1},
    {"switchTax", "a switch", "0: no income tax", E::whole, "a switch", 0, 1},
    {"switchZeta", "a switch", "1: persistent medical shock discretised; 0: none", E::whole, "a switch", 0, 1},
    {"switchXi", "a switch", "1: transitory medical shock discretised; 0: none", E::whole, "a switch", 0, 1},
    {"unusedSwitch7", "not read", "not read by the program", E::unread},
    {"switchBeq", "a switch", "multiplies the bequest weight (0 or more)", E::whole, "a switch", 0, kAnyAbove},
    {"switchCMin", "the multiple of the floor spending that bounds savings",
     "multiple of the floor spending that bounds savings from above (not rounded)", E::finite},
    {"switchFloor", "a switch",
     "0: the floor spending is eMin itself; 1: the spending reaching the floor's utility", E::whole, "a switch", 0, 1},
};

// Both are counts, hence wholeNonNegative: a fraction or a negative number is not accepted, while
// 0 is. numSimPeriods leaves period 0 out of its count.
inline constexpr ElementDescription kSimvec[] = {
    {"numSim", "the number of simulated individuals", "number of simulated individuals", E::wholeNonNegative,
     "numSim"},
    {"numSimPeriods", "the simulated periods", "simulated periods after period 0", E::wholeNonNegative,
     "numSimPeriods"},
};

// The two shock sizes are variances, not standard deviations: a standard deviation of 0.2 is
// entered as 0.04. The unused rows hold positions 1 and 4, counted from 0; without the first, both
// variances would be taken from the wrong place.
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

// An L::elements row gives 0 as its size and names its element table; an L::fixed row gives the
// number of values and has no table. The sizes follow from the index lists: yprof.fmt has one
// value per age and sex, 66, while y_pi.fmt has two coefficients for each, 132. Program code
// reaches these names through inputFile, so renaming a file here stops the build at each such use
// of the old name until it is changed too.
inline constexpr InputFileDescription kInputs[] = {
    {"job.fmt", G::vector, "job.fmt", L::elements, 0, kJob},
    {"prefvec.fmt", G::vector, "prefvec.fmt: preferences", L::elements, 0, kPrefvec},
    {"asstvec.fmt", G::vector, "asstvec.fmt: floor, estate tax, interest", L::elements, 0, kAsstvec},
    {"agevec.fmt", G::vector, "agevec.fmt: ages", L::elements, 0, kAgevec},
    {"swchvec.fmt", G::vector, "swchvec.fmt: switches", L::elements, 0, kSwchvec},
    {"simvec.fmt", G::vector, "simvec.fmt: simulation size", L::elements, 0, kSimvec},
    {"medexvec.fmt", G::vector, "medexvec.fmt: medical shocks", L::elements, 0, kMedexvec},
    {"mu_mean.fmt", G::coefficients, "intercept of the mean of log medical need, [age][sex][health]",
     L::fixed, kProfileBlock},
    {"mu_stdev.fmt", G::coefficients, "base standard deviation of log medical need, [age][sex][health]", L::fixed,
     kProfileBlock},
    {"mupicoef.fmt", G::coefficients,
     "pi and pi^2 coefficients of the mean of log medical need, then of its variance", L::periods4Plus},
    {"mortprfs.fmt", G::coefficients, "intercept of the logit of two-period survival, [age][sex][health]", L::fixed,
     kProfileBlock},
    {"mort_pi.fmt", G::coefficients, "pi and pi^2 coefficients of that logit, [age][sex]", L::fixed, kProfileBlock},
    {"hsprobs.fmt", G::coefficients, "intercept of the logit of health 0 two periods on, [age][sex][health now]",
     L::fixed, kProfileBlock},
    {"heal_pi.fmt", G::coefficients, "pi and pi^2 coefficients of that logit, [age][sex]", L::fixed, kProfileBlock},
    {"yprof.fmt", G::coefficients, "intercept of log income, [age][sex]", L::fixed, kAgeSexCells},
    {"y_pi.fmt", G::coefficients, "pi and pi^2 coefficients of log income, [age][sex]", L::fixed, kProfileBlock},
    {"qcoefs.fmt", G::coefficients, "out-of-pocket share of medical goods, [age][sex][health]",
     L::fixed, kProfileBlock},
    {"pisim96.fmt", G::sample, "permanent-income rank of each individual (0 to 1)", L::people},
    {"agesim96.fmt", G::sample, "age of each individual in period 0", L::people},
    {"asim96.fmt", G::sample, "assets of each individual in period 0", L::people},
    {"ztacdfsim96.fmt", G::sample, "uniform draw for the persistent shock of period 0", L::people},
    {"healsimh.fmt", G::sample, "health history used for status 1 (periods x individuals)", L::panel},
    {"healsimw.fmt", G::sample, "health history used for status 2", L::panel},
    {"mstatsim.fmt", G::sample, "marital status history: 0 dead, 1 man, 2 woman, 3 not simulated", L::panel},
    {"xicdfsim.fmt", G::sample, "uniform draws for the transitory shock", L::panel},
    {"epscdfsim.fmt", G::sample, "uniform draws for the persistent shock's transitions", L::panel},
};

// The last row holds the period after the simulation: only the assets and
// the persistent shock carried into it.
inline constexpr PanelDescription kPanels[] = {
    {"asstsim.fmt", "asstsim", K::Amount, "assets at the start of the period", R::all, kMissingAmount},
    {"cohsim.fmt", "cohsim", K::Amount, "cash on hand after any floor transfer", R::allButLast, kMissingAmount},
    {"netIncomesim.fmt", "netIncomesim", K::Amount, "after-tax income", R::allButLast, kMissingAmount},
    {"ztaindxsim.fmt", "ztaindxsim", K::Index, "node of the persistent medical shock", R::all, kMissingIndex},
    {"xiindxsim.fmt", "xiindxsim", K::Index, "node of the transitory medical shock", R::allButLast, kMissingIndex},
    {"ztasim.fmt", "ztasim", K::Shock, "value of the persistent medical shock", R::all, kMissingAmount},
    {"xisim.fmt", "xisim", K::Shock, "value of the transitory medical shock", R::allButLast, kMissingAmount},
    {"totmedexsim.fmt", "totmedexsim", K::Amount, "total medical spending", R::allButLast, kMissingAmount},
    {"oopmedexsim.fmt", "oopmedexsim", K::Amount, "medical spending paid by the person", R::allButLast,
     kMissingAmount},
    {"Medicaidsim.fmt", "Medicaidsim", K::Amount, "medical spending paid by the floor program", R::allButLast,
     kMissingAmount},
    {"conssim.fmt", "conssim", K::Amount, "consumption", R::allButLast, kMissingAmount},
    {"beqsim.fmt", "beqsim", K::Amount, "bequest (periods of death)", R::allButLast, kMissingAmount},
    {"mssim2.fmt", "mssim2", K::Status, "marital status as simulated", R::all, kNoMarker,
     "mstatsim.fmt"},
    {"_qsim.fmt", "qsim", K::Share, "out-of-pocket share of medical goods", R::allButLast, kMissingIndex},
    {"_musim.fmt", "musim", K::Need, "medical need", R::allButLast, kMissingIndex},
    {"transfersim.fmt", "transfersim", K::Amount, "floor transfer", R::allButLast, kMissingAmount},
};

// The tag beside each name separates the files that belong to each run from those tied to a
// setting: the five rule tables carry T::ruleText and accuracy.txt alone carries T::continuous. A
// new text file has to be entered here before textOutput can name it.
inline constexpr TextOutputDescription kTextOutputs[] = {
    {"c_logoutput.txt", T::always},       {"timeStamp.txt", T::always},       {"erroroutput.txt", T::always},
    {"parameter.txt", T::always},         {"aA.txt", T::always},              {"incomeA.txt", T::always},
    {"hsA.txt", T::always},               {"xiA.txt", T::always},             {"xiProbA.txt", T::always},
    {"zetaA.txt", T::always},             {"zetaProbM.txt", T::always},       {"imcprof1.txt", T::always},
    {"survivalPro1.txt", T::always},      {"profheal1.txt", T::always},       {"muM.txt", T::always},
    {"qM.txt", T::always},                {"assetsimMat.txt", T::always},     {"consumptionsimMat.txt", T::always},
    {"totalmedexsimMat.txt", T::always},  {"oopmedexsimMat.txt", T::always},  {"zetaindsimMat.txt", T::always},
    {"marstatsimMat.txt", T::always},     {"age96.txt", T::always},           {"PI96.txt", T::always},
    {"healthsimhMat.txt", T::always},     {"healthsimwMat.txt", T::always},   {"PIMat.txt", T::always},
    {"valueF.txt", T::ruleText},          {"consumptionF.txt", T::ruleText},  {"medicalF.txt", T::ruleText},
    {"outofpocketmedF.txt", T::ruleText}, {"savingsF.txt", T::ruleText},      {"accuracy.txt", T::continuous},
};

// Stands last because it refers to all the tables above. mu_mean.fmt and _musim.fmt are written
// out again here, apart from their rows in kInputs and kPanels, so a renaming has to be made in
// both places. The domain check is held as a function address, which is a constant even though the
// function itself runs later. Being inline, this is one object for the whole program, whichever
// source file refers to it.
inline constexpr kestrune::ModelDescription kDescription = {
    "kestrune45", kInputs, kPanels, kTextOutputs, "mu_mean.fmt", "_musim.fmt", &parameterDomainRefusal,
};

}  // namespace described

// The program's code names its files through these: each name is checked
// against the description when the program is compiled.
consteval const char* inputFile(std::string_view file) { return kestrune::describedName(described::kInputs, file); }
// Being consteval, it takes only names known at compile time; a string put together at run time
// does not compile. It searches kPanels alone, so a name listed only among the inputs or text
// files is not found.
consteval const char* panelFile(std::string_view file) { return kestrune::describedName(described::kPanels, file); }
consteval const char* textOutput(std::string_view file) {
    // The pointer results from a constant evaluation, so it refers to static storage: it stays
    // valid for the whole run and must not be freed.
    return kestrune::describedName(described::kTextOutputs, file);
}

// For code that needs the whole description at run time. The reference is to a constant with
// static storage, so callers may keep it and own nothing.
const kestrune::ModelDescription& description();

}  // namespace kestrune45
