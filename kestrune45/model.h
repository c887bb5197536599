// The kestrune45 model: dimensions, parameters and every run-wide table, in
// one record that the phases fill in run order and read afterwards.
#pragma once

#include "numerics/table.h"
#include "numerics/tax_bequest.h"

namespace kestrune45 {

// Dimensions fixed at build time.
constexpr int kAssetMin = 0;
constexpr int kAssetMax = 2000000;
constexpr int kAssetPoints = 200;      // ADIM
constexpr int kGridLambda = 2;         // LAMBDA, as logged
constexpr int kIncomePoints = 5;       // IDIM
constexpr int kHealthStates = 2;       // HSDIM
constexpr int kAges = 33;              // TDIMS
constexpr int kZetaNodes = 8;          // ZETADIM
constexpr int kXiNodes = 8;            // XIDIM
constexpr int kSexes = 2;
constexpr int kLastAge = kAges - 1;

// The tables' shapes; each table's index order is its type's.
// Decision rules [g][t][s][h][iz][ia][ix].
using RuleTable = kestrune::Table<kSexes, kAges, kIncomePoints, kHealthStates, kZetaNodes, kAssetPoints, kXiNodes>;
// Medical need [g][t][s][h][iz][ix].
using MuTable = kestrune::Table<kSexes, kAges, kIncomePoints, kHealthStates, kZetaNodes, kXiNodes>;
// Medical-need moments [g][t][s][h].
using MomentTable = kestrune::Table<kSexes, kAges, kIncomePoints, kHealthStates>;

// Parameters and switches as unpacked from the parameter vectors.
struct Parameters {
    double delta = 0, beta = 0, nu = 0, omega = 0, nuOverOmega = 0;
    double eMin = 0, uFloor = 0, uFloorAbs = 0;
    double tauBeq = 0, exBeq = 0, mu_r = 0;
    double rhoHC = 0, sigma_epsilon = 0, sigma_xi = 0;
    double phi0 = 0, K0 = 0;
    int numSim = 0, numSimPeriods = 0, ageMin = 0;
    int switchMor = 0, switchBeta = 0, switchY = 0, switchPrefShifter = 0, switchTax = 0;
    int switchZeta = 0, switchXi = 0, switchBeq = 0, switchFloor = 0;
    double switchCMin = 0;  // a real multiplier, not rounded
};

struct Model {
    Parameters par;
    kestrune::TaxSchedule tax;
    kestrune::BequestSettings beq;

    // Grids.
    double aA[kAssetPoints] = {};
    double incomeA[kIncomePoints] = {};
    double hsA[kHealthStates] = {};

    // Life-cycle profiles.
    kestrune::Table<kSexes, kIncomePoints, kAges> incomeProfile;                                  // [g][s][t]
    kestrune::Table<kSexes, kAges, kHealthStates, kIncomePoints> survivalProfile;                 // [g][t][h][s]
    kestrune::Table<kSexes, kAges, kIncomePoints, kHealthStates, kHealthStates> healthTransition;  // [g][t][s][h][h']
    kestrune::Table<kSexes, kAges, kHealthStates> qM;  // out-of-pocket share [g][t][h]
    MomentTable muMean, muStdev;  // mean and standard deviation of log medical need [g][t][s][h]

    // Medical shocks.
    double zetaNodes[kZetaNodes] = {};
    double zetaTrans[kZetaNodes * kZetaNodes] = {};
    double zetaStat[kZetaNodes] = {};
    double zetaCdf[kZetaNodes * (kZetaNodes + 1)] = {};
    double zetaStatCdf[kZetaNodes + 1] = {};
    double xiNodes[kXiNodes] = {};
    double xiTrans[kXiNodes * kXiNodes] = {};  // only row 0 is used
    double xiCdf[kXiNodes + 1] = {};

    // Tables the solver looks up.
    MuTable muM;
    double beqUtilA[kAssetPoints] = {};

    // Decision rules, allocated by allocateRules (about 338 MB together) and
    // zero-filled in parallel.
    RuleTable valueF{kestrune::kUnallocated}, consumptionF{kestrune::kUnallocated}, medicalF{kestrune::kUnallocated},
        outofpocketmedF{kestrune::kUnallocated}, savingsF{kestrune::kUnallocated};
    void allocateRules();
};

}  // namespace kestrune45
