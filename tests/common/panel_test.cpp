#include "formats/panel.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

namespace {

using kestrune::makePanel;
using kestrune::Panel;

// A copy would hold row pointers into the panel it was copied from (and
// dangle once that one is gone): panels only move.
static_assert(!std::is_copy_constructible_v<Panel> && !std::is_copy_assignable_v<Panel>);
static_assert(std::is_nothrow_move_constructible_v<Panel> && std::is_nothrow_move_assignable_v<Panel>);

// Every row of p points into p's own matrix at its period's offset.
void expectOwnRows(const Panel& p, int rows, int numSim) {
    ASSERT_EQ(p.rowCount(), rows);
    ASSERT_EQ(p.matrix().data.size(), static_cast<std::size_t>(rows * numSim));
    for (int t = 0; t < rows; ++t) EXPECT_EQ(p[t], p.matrix().data.data() + t * numSim) << "row " << t;
}

void expectEmpty(const Panel& p) {
    EXPECT_EQ(p.rowCount(), 0);
    EXPECT_TRUE(p.matrix().data.empty());
    EXPECT_EQ(p.matrix().rows, 0);
}

TEST(Panel, ZeroFilledColumnWithPeriodRows) {
    Panel p = makePanel(2, 3);  // periods 0 .. 2 of three individuals
    EXPECT_EQ(p.matrix().rows, 9);
    EXPECT_EQ(p.matrix().cols, 1);
    EXPECT_EQ(p.matrix().data, std::vector<double>(9, 0.0));
    expectOwnRows(p, 3, 3);
    p[2][1] = 7;  // period 2, individual 1
    p[0][2] = 5;
    EXPECT_EQ(p.matrix().data[7], 7);
    EXPECT_EQ(p.matrix().data[2], 5);
    EXPECT_EQ(p.rows()[2][1], 7);
    expectOwnRows(makePanel(0, 4), 1, 4);
    expectEmpty(Panel());
}

TEST(Panel, MovesTakeTheRowViewWithTheStorage) {
    Panel a = makePanel(3, 2);
    a[3][1] = 11;
    Panel b = std::move(a);
    expectEmpty(a);
    expectOwnRows(b, 4, 2);
    EXPECT_EQ(b.matrix().data[7], 11);

    Panel c = makePanel(1, 5);
    c = std::move(b);
    expectEmpty(b);
    expectOwnRows(c, 4, 2);
    c[2][0] = 3;
    EXPECT_EQ(c.matrix().data[4], 3);

    // A growing list moves its panels to new places; each stays whole.
    std::vector<Panel> list;
    for (int k = 0; k < 20; ++k) {
        list.push_back(makePanel(k % 3, 4));
        list.back()[0][3] = k;
    }
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        expectOwnRows(list[k], k % 3 + 1, 4);
        EXPECT_EQ(list[k].matrix().data[3], k);
    }
}

TEST(Panel, ReleaseHandsTheValuesOverAndLeavesNoRows) {
    Panel p = makePanel(1, 2);
    p[1][0] = -1;
    const kestrune::Matrix m = p.release();
    EXPECT_EQ(m.rows, 4);
    EXPECT_EQ(m.data, (std::vector<double>{0, 0, -1, 0}));
    expectEmpty(p);
}

}  // namespace
