// The kestrune20 model: exogenous medical costs, a random return on savings,
// cash on hand as the state and consumption chosen on a grid. One Model record
// holds the parameters and every run-wide table; each phase fills its part
// once and later phases only read it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "numerics/table.h"
#include "numerics/tax_bequest.h"
#include "kestrune20/description.h"  // the panels' missing-value markers

namespace kestrune20 {

using kestrune::Table;

// Model dimensions.
constexpr int kSexes = 2;
constexpr int kPeriods = 33;               // model periods 0 .. 32
constexpr int kProfileSlots = kPeriods + 1;  // slot 33: the value after the last period
constexpr int kIncomePoints = 5;
constexpr int kHealthStates = 2;
constexpr int kZetaNodes = 8;
constexpr int kXiNodes = 8;
constexpr int kReturnNodes = 2;
constexpr int kCashPoints = 235;
constexpr int kConsumptionPoints = 235;

// Grid segments: 110 points up to the first break, 100 to the second, 25 to the top.
constexpr int kFirstSegmentPoints = 110;
constexpr int kSecondSegmentSteps = 100;
constexpr int kThirdSegmentSteps = 25;
constexpr double kCashBreak1 = 200000;
constexpr double kCashBreak2 = 1000000;
constexpr double kConsumptionBreak1 = 60000;
constexpr double kConsumptionBreak2 = 200000;
constexpr double kGridTop = 1600000;

// Parameters, switches and simulation dimensions from the parameter vectors.
struct Parameters {
    double delta = 0;  // health shifter of the utility of consumption
    double beta = 0;   // discount factor
    double nu = 0;     // curvature of utility and of the bequest utility
    double phi0 = 0;   // bequest weight, times switchBeq
    double K0 = 0;     // bequest shifter
    double eMin = 0;   // consumption floor: lowest cash on hand
    double tauBeq = 0;
    double exBeq = 0;
    double mu_r = 0;     // mean net rate of return on savings
    double sigma_r = 0;  // standard deviation of the return shock
    double rhoHC = 0;          // autocorrelation of the persistent medical shock
    double sigma_epsilon = 0;  // its innovation's standard deviation
    double sigma_xi = 0;       // standard deviation of the transitory medical shock
    int numSim = 0;
    int numSimPeriods = 0;
    int ageMin = 0;
    int periodCount = 0;  // agevec[2], expected to be 33
    int switchMor = 0;
    int switchBeta = 0;
    int switchY = 0;
    int switchPrefShifter = 0;
    int switchTax = 0;
    int switchZeta = 0;
    int switchXi = 0;
    int switchRor = 0;
    int switchBeq = 0;
    int switchUnused = 0;  // swchvec[9], read and kept, no effect
};

struct Shocks {
    std::array<double, kZetaNodes> zetaNodes{};
    std::array<double, kZetaNodes * kZetaNodes> zetaTrans{};  // [z][z']
    std::array<double, kZetaNodes> zetaStat{};
    std::array<double, kZetaNodes * (kZetaNodes + 1)> zetaCdf{};  // [z][0..8]
    std::array<double, kZetaNodes + 1> zetaStatCdf{};
    std::array<double, kXiNodes> xiNodes{};
    std::array<double, kXiNodes * kXiNodes> xiTrans{};  // row 0: the node probabilities
    std::array<double, kXiNodes + 1> xiCdf{};
    std::array<double, kReturnNodes> rorNodes{};
    std::array<double, kReturnNodes * kReturnNodes> rorTrans{};  // row 0: the node probabilities
};

struct Model {
    Parameters par;
    kestrune::TaxSchedule tax;
    kestrune::BequestSettings beq;

    // Grids.
    std::array<double, kCashPoints> xA{};
    std::array<double, kConsumptionPoints> consumA{};
    std::array<double, kHealthStates> hsA{};
    std::array<double, kIncomePoints> incomeA{};

    // Life-cycle profiles.
    Table<kSexes, kIncomePoints, kProfileSlots> incomeProfile;                      // [g][s][t]
    Table<kSexes, kPeriods, kHealthStates, kIncomePoints> survivalProfile;          // [g][t][h][s]
    Table<kSexes, kPeriods, kIncomePoints, kHealthStates, kHealthStates> healthTransition;  // [g][t][s][h][h']
    Table<kSexes, kHealthStates, kProfileSlots, kIncomePoints> hcLogMean;           // [g][h][t][s]
    Table<kSexes, kHealthStates, kProfileSlots, kIncomePoints> hcLogSigma;          // [g][h][t][s]

    Shocks shocks;

    // Preferences on the grids.
    Table<kHealthStates, kConsumptionPoints> utilityTable;   // [h][j]
    Table<kCashPoints, kConsumptionPoints> bequestTable;     // [i][j], filled where consumA[j] <= xA[i]

    // Decision rules.
    Table<kSexes, kProfileSlots, kIncomePoints, kHealthStates, kZetaNodes, kCashPoints> valueF;
    Table<kSexes, kPeriods, kIncomePoints, kHealthStates, kZetaNodes, kCashPoints> consumptionF;
    // The third rule, savings out of the period (the estate if the person
    // dies at its end), is xA[i] - consumptionF: formed where it is written
    // (bequestSF below) rather than kept as a third table.
};

// Savings out of period t at the chosen consumption, bequestSF[g][t][s][h][z][i].
inline double bequestSF(const Model& m, int g, int t, int s, int h, int z, int i) {
    return m.xA[i] - m.consumptionF(g, t, s, h, z, i);
}

}  // namespace kestrune20
