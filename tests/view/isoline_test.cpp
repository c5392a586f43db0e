// The sizing of the iso-line tables that start-up, Set Parameters and the
// command line share: the first count pairs get the samples, every other line
// is empty, and short memory leaves no line holding a buffer.
#include <gtest/gtest.h>

#include "view/view.h"

namespace {

class IsoLineTablesTest : public ::testing::Test {
protected:
    void TearDown() override { IsoLineSetAllocationLimit(0); }

    void ExpectSizes(int lines, int samples) const
    {
        for (std::size_t q = 0; q < IsoLineTableSize; ++q) {
            const std::size_t want = q < static_cast<std::size_t>(lines) ? static_cast<std::size_t>(samples) : 0u;
            EXPECT_EQ(u[q].size(), want) << "U line " << q;
            EXPECT_EQ(v[q].size(), want) << "V line " << q;
        }
    }

    IsoLineTable u, v;
};

TEST_F(IsoLineTablesTest, CountsAreSizedAndTheRestEmptied)
{
    struct Case {
        int count, samples;
        int pairs;   // returned, and the lines that hold samples
    };
    const Case cases[] = {
        {100, 1000, 100},
        {3, 2, 3},      // shrinking empties lines 3..99
        {0, 50, 0},
        {-4, 50, 0},    // a count outside the tables is cut to them
        {250, 7, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsoLineSizeTables(u, v, c.count, c.samples), c.pairs) << c.count;
        ExpectSizes(c.pairs, c.samples);
    }
}

TEST_F(IsoLineTablesTest, TheBuffersComeBackZeroed)
{
    IsoLineSizeTables(u, v, 2, 5);
    u[1][4] = {1.0f, 2.0f, 3.0f};
    v[0][0].z = 4.0f;
    IsoLineSizeTables(u, v, 2, 5);
    EXPECT_EQ(u[1][4].x, 0.0f);
    EXPECT_EQ(v[0][0].z, 0.0f);
}

TEST_F(IsoLineTablesTest, ShortMemoryLeavesEveryLineEmpty)
{
    IsoLineSizeTables(u, v, 20, 10);
    IsoLineSetAllocationLimit(10);
    EXPECT_EQ(IsoLineSizeTables(u, v, 5, 11), 0);
    ExpectSizes(0, 0);
}

}  // namespace
