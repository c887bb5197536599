/*
 * Checks after-tax income under a bracket schedule, and bequests after estate tax with the utility
 * drawn from them. The bracket bases are derived from thresholds and rates, so taxBracketBases has
 * to run after a rate changes and before afterTaxIncome.
 */
#include "numerics/tax_bequest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;

TEST(Tax, BuiltInScheduleBasesAndBrackets) {
    TaxSchedule tax;
    taxBracketBases(tax.thresholds, tax.rates, tax.bases);
    // A base is the after-tax income at its threshold: 6250 x 0.9235 = 5771.875. An income of
    // 10000 then gives 5771.875 + 3750 x (1 - 0.2616) = 8540.875. Negative and NaN incomes both
    // return -1.
    const double bases[] = {5771.875, 30840.555, 47424.975, 64035.03, 97516.41, 174474.21};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(tax.bases[k], bases[k], 1e-8) << k;
    struct Case {
        double y, after;
    };
    // One income inside each of the seven brackets, each threshold, and below 0.
    const Case cases[] = {{0, 0},         {1000, 923.5},       {6250, 5771.875},   {10000, 8540.875},
                          {40200, 30840.555}, {50000, 36603.935}, {80000, 54966.135}, {100000, 67765.46},
                          {200000, 126703.41}, {284700, 174474.21}, {300000, 182489.88}, {-5, -1}};
    for (const Case& c : cases) EXPECT_NEAR(afterTaxIncome(tax, c.y), c.after, 1e-8) << c.y;
    EXPECT_EQ(afterTaxIncome(tax, NAN), -1);
    // A threshold falls into the bracket above it.
    EXPECT_EQ(afterTaxIncome(tax, 6250), (1 - 0.2616) * (6250 - 6250.0) + tax.bases[0]);
}

TEST(Tax, ZeroRatesLeaveIncomeUntaxed) {
    TaxSchedule tax;
    for (double& r : tax.rates) r = 0;
    taxBracketBases(tax.thresholds, tax.rates, tax.bases);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(tax.bases[k], tax.thresholds[k]);
    for (double y : {0.0, 17.5, 6250.0, 99999.0, 284700.0, 1e7}) EXPECT_EQ(afterTaxIncome(tax, y), y);
}

TEST(Bequest, EstateTaxAndUtility) {
    BequestSettings beq;
    beq.exBeq = 100000;
    beq.tauBeq = 0.2;
    EXPECT_EQ(netBequest(beq, 50000), 50000);
    EXPECT_EQ(netBequest(beq, 100000), 100000);
    // Only the part above exBeq is taxed: 100000 + 0.8 x 100000 = 180000.
    EXPECT_EQ(netBequest(beq, 200000), 180000);
    EXPECT_TRUE(std::isnan(netBequest(beq, NAN)));

    BequestSettings log1{1, 2, 0, 0, 0};
    EXPECT_EQ(bequestUtility(log1, 1), 0);
    EXPECT_EQ(bequestUtility(log1, std::exp(1.0)), 2);
    // With curvature 2, weight 1 and shift 10 the utility of 0 is 10^(1 - 2) / (1 - 2) = -0.1;
    // curvature 1 above takes the logarithm instead.
    BequestSettings crra{2, 1, 10, 0, 0};
    EXPECT_EQ(bequestUtility(crra, 0), -0.1);
    BequestSettings off{3, 0, 5, 0, 0};
    EXPECT_EQ(bequestUtility(off, 12345), 0);

    BequestSettings s{3, 2, 1000, 100000, 0.2};
    const double grid[] = {0, 50000, 250000};
    double out[3];
    bequestUtilityGrid(s, grid, 3, out);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], bequestUtility(s, netBequest(s, grid[i])));
}
