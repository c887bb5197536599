// The kestrune45 model: dimensions, parameters and every run-wide table, in
// one record that the phases fill in run order and read afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "common/tax_bequest.h"

namespace kestrune45 {

// An allocator whose elements start uninitialised, so that a large table can
// be filled by many threads at once instead of by the one that allocates it.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using RuleTable = std::vector<double, UninitialisedAllocator<double>>;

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

constexpr std::size_t kRuleEntries = static_cast<std::size_t>(kSexes) * kAges * kIncomePoints *
                                     kHealthStates * kZetaNodes * kAssetPoints * kXiNodes;
constexpr std::size_t kMuEntries =
    static_cast<std::size_t>(kSexes) * kAges * kIncomePoints * kHealthStates * kZetaNodes * kXiNodes;
constexpr std::size_t kMomentEntries = static_cast<std::size_t>(kSexes) * kAges * kIncomePoints * kHealthStates;

// Storage order of each table, written once.
// Decision rules [g][t][s][h][iz][ia][ix].
constexpr std::size_t ruleIndex(int g, int t, int s, int h, int iz, int ia, int ix) {
    return (((((static_cast<std::size_t>(g) * kAges + t) * kIncomePoints + s) * kHealthStates + h) * kZetaNodes +
             iz) * kAssetPoints + ia) * kXiNodes + ix;
}
// Medical need [g][t][s][h][iz][ix].
constexpr std::size_t muIndex(int g, int t, int s, int h, int iz, int ix) {
    return ((((static_cast<std::size_t>(g) * kAges + t) * kIncomePoints + s) * kHealthStates + h) * kZetaNodes +
            iz) * kXiNodes + ix;
}
// Medical-need moments [g][t][s][h].
constexpr std::size_t momentIndex(int g, int t, int s, int h) {
    return ((static_cast<std::size_t>(g) * kAges + t) * kIncomePoints + s) * kHealthStates + h;
}
// Income profile [g][s][t].
constexpr std::size_t incomeIndex(int g, int s, int t) {
    return (static_cast<std::size_t>(g) * kIncomePoints + s) * kAges + t;
}
// Survival [g][t][h][s].
constexpr std::size_t survivalIndex(int g, int t, int h, int s) {
    return ((static_cast<std::size_t>(g) * kAges + t) * kHealthStates + h) * kIncomePoints + s;
}
// Health transition [g][t][s][h][h'].
constexpr std::size_t healthIndex(int g, int t, int s, int h, int hNext) {
    return (((static_cast<std::size_t>(g) * kAges + t) * kIncomePoints + s) * kHealthStates + h) *
               kHealthStates + hNext;
}
// Out-of-pocket share [g][t][h].
constexpr std::size_t qIndex(int g, int t, int h) {
    return (static_cast<std::size_t>(g) * kAges + t) * kHealthStates + h;
}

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
    std::vector<double> incomeProfile = std::vector<double>(kSexes * kIncomePoints * kAges);
    std::vector<double> survivalProfile = std::vector<double>(kSexes * kAges * kHealthStates * kIncomePoints);
    std::vector<double> healthTransition =
        std::vector<double>(kSexes * kAges * kIncomePoints * kHealthStates * kHealthStates);
    std::vector<double> qM = std::vector<double>(kSexes * kAges * kHealthStates);
    std::vector<double> muMean = std::vector<double>(kMomentEntries);
    std::vector<double> muStdev = std::vector<double>(kMomentEntries);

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
    std::vector<double> muM = std::vector<double>(kMuEntries);
    double beqUtilA[kAssetPoints] = {};

    // Decision rules, allocated once (about 338 MB together) and zero-filled
    // in parallel.
    RuleTable valueF, consumptionF, medicalF, outofpocketmedF, savingsF;
    void allocateRules();
};

}  // namespace kestrune45
