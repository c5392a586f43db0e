// The resizing of the iso-line buffers: sized to the new counts, or back to
// the old ones with "Not enough memory." when the heap cannot hold them.
#include <string>

#include "params/params.h"
#include "ui/ui_script_support.h"
#include "view/view.h"

namespace {

// The initialiser is here for its call: it installs the reporter ahead of the tests in this file.
const bool reporterInstalled = uitest::InstallFailureReporter();

// VGA message line (1.25, -0.8).
const std::string NotEnoughMemory = "text 473 430 4 Not enough memory.";

class ReallocTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One script segment for each test, picked with SkipToSegment. Only 201 and 202 hold a
        // Return key, as only their tests bring up the message.
        uitest::UseScript({{200, {}}, {201, {"key Return"}}, {202, {"key Return"}}}, false);
        uitest::StartGraphics(DriverVga);
    }
    static void TearDownTestSuite() { GrClose(); }
    // The limit is set through a free function and outlives the fixture object, so it is lifted
    // here before the next test allocates.
    void TearDown() override { IsoLineSetAllocationLimit(0); }

    static void Allocate(IsoLineTable& u, IsoLineTable& v, int lines, int samples)
    {
        for (int q = 0; q < lines; ++q) {
            IsoLineAllocate(u[q], samples);
            IsoLineAllocate(v[q], samples);
        }
    }

    static void ExpectSizes(const IsoLineTable& u, const IsoLineTable& v, int lines, int samples)
    {
        // Walks the whole table and not just the lines in use, so a buffer left over after
        // shrinking from 100 lines to 3 is caught at q = 3.
        for (int q = 0; q < IsoLineTableSize; ++q) {
            const std::size_t want = q < lines ? static_cast<std::size_t>(samples) : 0u;
            EXPECT_EQ(u[q].size(), want) << "U line " << q;
            EXPECT_EQ(v[q].size(), want) << "V line " << q;
        }
    }

    IsoLineTable u, v;
};

TEST_F(ReallocTest, BuffersFollowTheNewCountsBothWays)
{
    uitest::SkipToSegment(200);
    Allocate(u, v, 20, 50);
    u[3][7].x = 42.0f;
    SamplingSettings settings;
    settings.NumOfSamples = 1000;
    settings.NumOfIsoLines = 100;
    EXPECT_TRUE(ParamRealloc(50, 20, settings, u, v));
    ExpectSizes(u, v, 100, 1000);
    settings.NumOfSamples = 2;
    settings.NumOfIsoLines = 3;
    // The first two arguments are the counts held before the call, samples first, so they repeat
    // what the previous call established; settings carries the new ones.
    EXPECT_TRUE(ParamRealloc(1000, 100, settings, u, v));
    ExpectSizes(u, v, 3, 2);
    // The same counts again still give fresh buffers.
    u[1][1].x = 42.0f;
    EXPECT_TRUE(ParamRealloc(2, 3, settings, u, v));
    EXPECT_EQ(u[1][1].x, 0.0f);
}

TEST_F(ReallocTest, ShortMemoryRestoresTheOldCountsAndSizesAfterOneMessage)
{
    uitest::SkipToSegment(201);
    Allocate(u, v, 20, 50);
    // 500 lies between the old 50 samples, which still fit, and the 1000 asked for, so the new
    // size fails and the way back succeeds.
    IsoLineSetAllocationLimit(500);
    SamplingSettings settings;
    settings.NumOfSamples = 1000;
    settings.NumOfIsoLines = 20;
    // Remembers the end of the trace, so that only messages written by the call below are counted.
    const std::size_t from = uitest::TraceLines().size();
    EXPECT_FALSE(ParamRealloc(50, 20, settings, u, v));
    EXPECT_EQ(settings.NumOfSamples, 50);
    EXPECT_EQ(settings.NumOfIsoLines, 20);
    ExpectSizes(u, v, 20, 50);
    EXPECT_EQ(uitest::CountLines(uitest::TraceLines(), from, NotEnoughMemory), 1);
}

TEST_F(ReallocTest, WhenEvenTheOldSizesFailTheSmallestSurfaceIsKept)
{
    uitest::SkipToSegment(202);
    Allocate(u, v, 20, 50);
    // 10 refuses the old 50 samples as well as the new 1000. Two samples still fit, which leaves
    // the 2 by 2 surface as the last resort, still with a single message.
    IsoLineSetAllocationLimit(10);
    SamplingSettings settings;
    settings.NumOfSamples = 1000;
    settings.NumOfIsoLines = 100;
    const std::size_t from = uitest::TraceLines().size();
    EXPECT_FALSE(ParamRealloc(50, 20, settings, u, v));
    EXPECT_EQ(settings.NumOfSamples, 2);
    EXPECT_EQ(settings.NumOfIsoLines, 2);
    ExpectSizes(u, v, 2, 2);
    EXPECT_EQ(uitest::CountLines(uitest::TraceLines(), from, NotEnoughMemory), 1);
}

}  // namespace
