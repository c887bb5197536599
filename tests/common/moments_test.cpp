#include "numerics/moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"

namespace {

using namespace kestrune;

struct Period {
    bool alive;
    double wealth, consumption, oop, total;
    bool floor;
};

struct Person {
    double pi;
    int age;
    bool simulated;
    std::vector<Period> periods;
};

MomentSample sampleOf(const std::vector<Person>& people, int numPeriods, int firstRow = 0) {
    MomentSample s;
    s.numPeriods = numPeriods;
    s.firstRow = firstRow;
    for (const Person& p : people) {
        s.permanentIncome.push_back(p.pi);
        s.firstAge.push_back(p.age);
        s.simulated.push_back(p.simulated);
        for (const Period& t : p.periods) {
            s.alive.push_back(t.alive);
            s.wealth.push_back(t.wealth);
            s.consumption.push_back(t.consumption);
            s.oopMedical.push_back(t.oop);
            s.totalMedical.push_back(t.total);
            s.onFloor.push_back(t.floor);
        }
    }
    return s;
}

constexpr double kDead = -100000;  // what the panels hold for the dead
const Period kDeadPeriod{false, kDead, kDead, kDead, kDead, false};

Period living(double wealth, double consumption = 0, double oop = 0, double total = 0, bool floor = false) {
    return {true, wealth, consumption, oop, total, floor};
}

// Nine simulated people, three a tercile, and one the model does not
// simulate:
// - bottom third: p0 (ages 70, 71) and p1 (72, 73) in 70-74 with wealth
//   1, 2, 10, 100 (an even count: median 6, mean 28.25); p2 alive at 79,
//   dead at 80 (80-84 has a person-period but nobody living);
// - middle and top thirds at ages 85, 86;
// - p9 (status 3) at 70 with pisim96 0.3 and wealth 1e6: counted, it would
//   move the tercile edges and every bottom-third moment of 70-74.
std::vector<Person> handSample() {
    return {
        {0.10, 70, true, {living(1, 10, 1, 2), living(2, 20, 3, 4, true)}},
        {0.20, 72, true, {living(10, 30, 5, 6, true), living(100, 40, 7, 8)}},
        {0.15, 79, true, {living(50, 50, 9, 10, true), kDeadPeriod}},
        {0.40, 85, true, {living(1000), living(1000)}},
        {0.50, 85, true, {living(2000), living(2000)}},
        {0.45, 85, true, {living(3000), living(3000)}},
        {0.90, 85, true, {living(7000), living(7000)}},
        {0.80, 85, true, {living(8000), living(8000)}},
        {0.85, 85, true, {living(9000), living(9000)}},
        {0.30, 70, false, {living(1e6, 1e6, 1e6, 1e6, true), living(1e6, 1e6, 1e6, 1e6, true)}},
    };
}

const MomentCell& cellOf(const MomentTable& t, int ageFrom, int group, int cohort = -1) {
    for (const MomentCell& c : t.cells)
        if (c.ageFrom == ageFrom && c.incomeGroup == group && c.cohort == cohort) return c;
    throw std::runtime_error("no cell " + ageGroupLabel(ageFrom) + " group " + std::to_string(group));
}

TEST(Moments, HandSampleCellByCell) {
    const MomentTable t = computeMoments(sampleOf(handSample(), 2), {});
    const MomentCell& young = cellOf(t, 70, 1);
    EXPECT_EQ(young.personPeriods, 4);
    EXPECT_EQ(young.livingPersonPeriods, 4);
    EXPECT_EQ(young.value[kShareAlive], 1.0);
    EXPECT_EQ(young.value[kMedianWealth], 6.0);  // (2 + 10) / 2, not the mean 28.25
    EXPECT_EQ(young.value[kMeanWealth], 28.25);
    EXPECT_EQ(young.value[kMeanConsumption], 25.0);
    EXPECT_EQ(young.value[kMeanOopMedical], 4.0);
    EXPECT_EQ(young.value[kMeanTotalMedical], 5.0);
    EXPECT_EQ(young.value[kShareOnFloor], 0.5);

    const MomentCell& late = cellOf(t, 75, 1);
    EXPECT_EQ(late.personPeriods, 1);
    EXPECT_EQ(late.value[kMedianWealth], 50.0);

    // p2's death period: a person-period, no living one, no money moment.
    const MomentCell& dead = cellOf(t, 80, 1);
    EXPECT_EQ(dead.personPeriods, 1);
    EXPECT_EQ(dead.livingPersonPeriods, 0);
    EXPECT_EQ(dead.value[kShareAlive], 0.0);
    for (int f = kMedianWealth; f < kMomentFamilies; ++f) EXPECT_TRUE(std::isnan(dead.value[f])) << f;

    // Over all ages: odd count (1, 2, 10, 50, 100), the dead period in the denominator of shareAlive only.
    const MomentCell& all = cellOf(t, kAllAges, 1);
    EXPECT_EQ(all.personPeriods, 6);
    EXPECT_EQ(all.livingPersonPeriods, 5);
    EXPECT_EQ(all.value[kShareAlive], 5.0 / 6);
    EXPECT_EQ(all.value[kMedianWealth], 10.0);
    EXPECT_EQ(all.value[kMeanWealth], 163.0 / 5);
    EXPECT_EQ(all.value[kShareOnFloor], 3.0 / 5);

    EXPECT_EQ(cellOf(t, 85, 2).value[kMedianWealth], 2000.0);
    EXPECT_EQ(cellOf(t, 85, 3).value[kMeanWealth], 8000.0);
    // Table order: the age groups' cells by (age, group), then "all" by group.
    std::vector<std::pair<int, int>> order;
    for (const MomentCell& c : t.cells) order.push_back({c.ageFrom, c.incomeGroup});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                         {70, 1}, {75, 1}, {80, 1}, {85, 2}, {85, 3}, {kAllAges, 1}, {kAllAges, 2}, {kAllAges, 3}}));
}

TEST(Moments, NamesValuesAndCellCountsInOneFixedOrder) {
    MomentSample s = sampleOf(handSample(), 2);
    s.wealthName = "CashOnHand";
    const NamedMoments m = namedMoments(computeMoments(s, {}));
    ASSERT_EQ(m.names.size(), 7u * 8u);
    EXPECT_EQ(m.names[0], "shareAlive:70-74:1");
    EXPECT_EQ(m.names[8 + 0], "medianCashOnHand:70-74:1");
    EXPECT_EQ(m.names[8 + 5], "medianCashOnHand:all:1");
    EXPECT_EQ(m.names[16 + 7], "meanCashOnHand:all:3");
    EXPECT_EQ(m.names[6 * 8 + 2], "shareOnFloor:80-84:1");
    EXPECT_EQ(m.values[8], 6.0);
    EXPECT_EQ(m.cells[2], 1);          // shareAlive:80-84:1 counts person-periods
    EXPECT_EQ(m.cells[8 + 2], 0);      // the money moments living ones
    EXPECT_TRUE(std::isnan(m.values[8 + 2]));
}

TEST(Moments, IncomeGroupsAreQcutOverCoveredPeople) {
    // Expected groups as pandas.qcut(pi, n, labels=False) + 1 gives them:
    // ties stay together, an edge on a value puts it in the lower group.
    struct Case {
        std::vector<double> pi;
        int groups;
        std::vector<int> expected;
    } cases[] = {
        {{0.05, 0.3, 0.3, 0.5, 0.7, 0.95}, 3, {1, 1, 1, 2, 3, 3}},
        {{0, 1, 2, 3, 4, 5, 6}, 3, {1, 1, 1, 2, 2, 3, 3}},
        {{0.1, 0.2, 0.2, 0.2, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95}, 5, {1, 1, 1, 1, 3, 3, 4, 4, 5, 5}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10}, 5, {5, 4, 4, 3, 3, 2, 2, 1, 1, 1, 5}},
    };
    for (const Case& c : cases) {
        std::vector<Person> people;
        for (double pi : c.pi) people.push_back({pi, 70, true, {}});
        MomentGroups g;
        g.incomeGroups = c.groups;
        EXPECT_EQ(incomeGroupOfPeople(sampleOf(people, 0), g), c.expected) << c.pi.size() << " people";
    }
    // The person the model does not simulate neither gets a group nor moves the edges.
    const std::vector<int> hand = incomeGroupOfPeople(sampleOf(handSample(), 2), {});
    EXPECT_EQ(hand, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3, 0}));
}

TEST(Moments, QuintilesAndCohorts) {
    MomentGroups quint;
    quint.incomeGroups = 5;
    const MomentTable q = computeMoments(sampleOf(handSample(), 2), quint);
    // Nine people: edges at 0.18, 0.41, 0.49, 0.82 (p0, p2 | p1, p3 | p5 | p4, p7 | p8, p6).
    EXPECT_EQ(cellOf(q, 70, 1).personPeriods, 2);
    EXPECT_EQ(cellOf(q, 70, 2).value[kMedianWealth], 55.0);
    EXPECT_EQ(cellOf(q, 85, 3).value[kMedianWealth], 3000.0);
    EXPECT_EQ(cellOf(q, 85, 4).value[kMeanWealth], 5000.0);
    EXPECT_EQ(cellOf(q, kAllAges, 5).personPeriods, 4);

    // p2 (first age 79) lies outside both bands and is left out; the groups
    // are formed over the eight people covered, so p3 (0.40) joins the bottom third.
    MomentGroups cohorts;
    cohorts.cohorts = {{85, 89}, {70, 74}};
    const MomentTable t = computeMoments(sampleOf(handSample(), 2), cohorts);
    EXPECT_EQ(cellOf(t, 70, 1, 1).value[kMedianWealth], 6.0);
    EXPECT_EQ(cellOf(t, kAllAges, 1, 1).personPeriods, 4);
    EXPECT_EQ(cellOf(t, 85, 1, 0).value[kMedianWealth], 1000.0);
    for (const MomentCell& c : t.cells) EXPECT_NE(c.ageFrom, 75);
    const NamedMoments m = namedMoments(t);
    EXPECT_EQ(m.names[0], "shareAlive:85-89:85-89:1");  // cohorts in the order given
    const std::size_t perFamily = t.cells.size();
    EXPECT_EQ(m.names[perFamily], "medianAssets:85-89:85-89:1");
    EXPECT_EQ(m.names[2 * perFamily - 1], "medianAssets:70-74:all:1");
}

TEST(Moments, RefusesGroupsItCannotForm) {
    struct Case {
        MomentGroups groups;
        std::string message;
    } cases[] = {
        {{4, {}}, "income groups: 4; the moments take 3 (terciles) or 5 (quintiles)"},
        {{3, {{75, 70}}}, "cohort [75, 70]: its first age is above its last"},
        {{3, {{70, 75}, {75, 79}}}, "cohorts 70-75 and 75-79 overlap; a person belongs to one cohort"},
    };
    for (const Case& c : cases) {
        try {
            computeMoments(sampleOf(handSample(), 2), c.groups);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Moments, FirstRowShiftsTheAge) {
    // kestrune20 decides in rows 1 .. T: its first simulated period is one year past the first age.
    const MomentTable t = computeMoments(sampleOf(handSample(), 2, 1), {});
    EXPECT_EQ(cellOf(t, 70, 1).personPeriods, 4);  // ages 71, 72 and 73, 74
    EXPECT_EQ(cellOf(t, 80, 1).personPeriods, 2);  // p2 at 80 and 81
}

// One person-period each: the bootstrap variance of a mean is close to the
// plug-in variance s^2 / n of the people's values.
TEST(MomentVariances, BootstrapOfAMeanMatchesItsSamplingVariance) {
    std::vector<Person> people;
    const int n = 200;
    for (int i = 0; i < n; ++i) people.push_back({(i + 0.5) / n, 80, true, {living((i * 37 % 101) * 10.0)}});
    const MomentSample s = sampleOf(people, 1);
    const NamedMoments m = namedMoments(computeMoments(s, {}));
    BootstrapSettings b;
    b.draws = 2000;
    const std::vector<double> v = momentVariances(s, {}, b);
    ASSERT_EQ(v.size(), m.names.size());
    std::size_t k = 0;
    while (m.names[k] != "meanAssets:all:1") ++k;
    const std::vector<int> group = incomeGroupOfPeople(s, {});
    double s1 = 0, q1 = 0;
    int n1 = 0;
    for (int i = 0; i < n; ++i)
        if (group[i] == 1) {
            s1 += s.wealth[i];
            q1 += s.wealth[i] * s.wealth[i];
            ++n1;
        }
    const double m1 = s1 / n1, expected = (q1 / n1 - m1 * m1) / n1;
    EXPECT_NEAR(v[k], expected, 0.1 * expected);
    EXPECT_EQ(v[0], 0.0);  // shareAlive: everybody alive in every draw
}

// The income groups are quantiles of the sample, so a draw forms them again:
// three people, one a tercile; a draw of the richest alone puts them in the
// lowest tercile, whose mean is never empty and not always the poorest's.
// (Groups kept from the sample would leave it empty, or the poorest's 100.)
TEST(MomentVariances, EachDrawFormsItsOwnIncomeGroups) {
    const MomentSample s = sampleOf({{0.1, 80, true, {living(100)}}, {0.5, 80, true, {living(200)}},
                                     {0.9, 80, true, {living(300)}}},
                                    1);
    const NamedMoments m = namedMoments(computeMoments(s, {}));
    std::size_t k = 0;
    while (m.names[k] != "meanAssets:all:1") ++k;
    BootstrapSettings b;
    b.draws = 200;
    const MomentDraws d = momentBootstrapDraws(s, {}, b);
    int empty = 0, other = 0;
    for (int r = 0; r < d.draws; ++r) {
        const double v = d.values[static_cast<std::size_t>(r) * d.moments + k];
        empty += std::isnan(v);
        other += !std::isnan(v) && v != 100;
    }
    EXPECT_EQ(empty, 0);
    EXPECT_GT(other, 0);
}

TEST(MomentVariances, DeterministicWhateverTheThreads) {
    const MomentSample s = sampleOf(handSample(), 2);
    BootstrapSettings one, four;
    one.draws = four.draws = 300;
    one.threads = 1;
    four.threads = 4;
    const std::vector<double> a = momentVariances(s, {}, one), b = momentVariances(s, {}, four);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (std::isnan(a[k])) {
            EXPECT_TRUE(std::isnan(b[k])) << k;
        } else {
            EXPECT_EQ(a[k], b[k]) << k;
        }
    }
    const NamedMoments m = namedMoments(computeMoments(s, {}));
    BootstrapSettings other = one;
    other.seed = 7;
    EXPECT_NE(momentVariances(s, {}, other)[8], a[8]);  // medianAssets:70-74:1
    for (std::size_t k = 0; k < m.names.size(); ++k) {
        // Moments of cells nobody living reaches have no variance; a share
        // nobody in the cell varies on (nobody on the floor at 85) has 0.
        if (m.names[k] == "meanAssets:80-84:1") {
            EXPECT_TRUE(std::isnan(a[k]));
        } else if (m.names[k] == "shareOnFloor:85-89:2") {
            EXPECT_EQ(a[k], 0.0);
        } else if (m.names[k] == "medianAssets:70-74:1") {
            EXPECT_GT(a[k], 0.0);
        }
    }
}

}  // namespace

// The covariance of hand-made draws: each pair over the draws where both
// moments have a value, its diagonal the variances bit for bit, NaN for a
// pair with fewer than two joint draws.
TEST(MomentCovariance, PairsOverTheirJointDrawsWithTheVariancesOnTheDiagonal) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    MomentDraws d;
    d.draws = 4;
    d.moments = 3;
    d.values = {1.0, 2.0, kNaN,   //
                2.0, 4.5, 7.0,    //
                4.0, 1.0, kNaN,   //
                0.1, kNaN, kNaN};
    const Matrix c = drawCovariance(d, {0, 1, 2});
    const std::vector<double> v = drawVariances(d);
    ASSERT_EQ(c.rows, 3);
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(v[i])) {
            EXPECT_TRUE(std::isnan(c.data[i * 3 + i])) << i;
        } else {
            EXPECT_EQ(c.data[i * 3 + i], v[i]) << i;
        }
    }
    // moment 0 over draws 0-3: mean 1.775; moment 1 over draws 0-2 (mean 2.5)
    // with moment 0's draws 0-2 (mean 7 / 3).
    EXPECT_DOUBLE_EQ(v[0], ((1 - 1.775) * (1 - 1.775) + (2 - 1.775) * (2 - 1.775) + (4 - 1.775) * (4 - 1.775) +
                            (0.1 - 1.775) * (0.1 - 1.775)) / 3);
    const double m0 = 7.0 / 3;
    EXPECT_DOUBLE_EQ(c.data[0 * 3 + 1], ((1 - m0) * (2 - 2.5) + (2 - m0) * (4.5 - 2.5) + (4 - m0) * (1 - 2.5)) / 2);
    EXPECT_EQ(c.data[0 * 3 + 1], c.data[1 * 3 + 0]);
    EXPECT_TRUE(std::isnan(c.data[0 * 3 + 2]));  // one joint draw
    EXPECT_TRUE(std::isnan(v[2]));
    const Matrix sub = drawCovariance(d, {1, 0});  // the columns' order
    EXPECT_EQ(sub.data[0], v[1]);
    EXPECT_EQ(sub.data[1], c.data[1 * 3 + 0]);
}
