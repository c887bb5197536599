#include "numerics/table.h"

#include <gtest/gtest.h>

using kestrune::Table;

// The storage order: the last index fastest, each index stepping over the
// product of the dimensions after it.
TEST(Table, RowMajorOrder) {
    using T = Table<2, 3, 4>;
    struct Case {
        int i, j, k;
        std::size_t at;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{0, 0, 3, 3}, Case{0, 1, 0, 4}, Case{1, 0, 0, 12}, Case{1, 2, 3, 23}})
        EXPECT_EQ(T::offset({c.i, c.j, c.k}), c.at) << c.i << c.j << c.k;
    EXPECT_EQ(T::stride(0), 12u);
    EXPECT_EQ(T::stride(1), 4u);
    EXPECT_EQ(T::stride(2), 1u);
    EXPECT_EQ(T::size(), 24u);

    T t;
    for (double v : t) EXPECT_EQ(v, 0.0);
    t(1, 2, 1) = 5;
    EXPECT_EQ(t.data()[21], 5);
    EXPECT_EQ(t[21], 5);
    EXPECT_EQ(t.row(1, 2), t.data() + 20);
    EXPECT_EQ(t.row(1, 2)[1], 5);
    const T& c = t;
    EXPECT_EQ(c(1, 2, 1), 5);
    EXPECT_EQ(c.row(0, 1), c.data() + 4);
}

// A table made unallocated has no storage until it is allocated, then one
// element per index.
TEST(Table, AllocatedLater) {
    Table<3, 5> t{kestrune::kUnallocated};
    EXPECT_EQ(t.data(), nullptr);
    EXPECT_EQ(t.begin(), t.end());
    t.allocateUninitialised();
    ASSERT_NE(t.data(), nullptr);
    EXPECT_EQ(t.end() - t.begin(), 15);
    for (double& v : t) v = 1;
    t(2, 4) = 7;
    EXPECT_EQ(t[14], 7);
    EXPECT_EQ(t(0, 0), 1);
}
