// The mouse: installation through a free user interrupt, the handler's
// throttling and encoding, and the 256-entry event queue.
#include "ui/ui_test_support.h"

namespace {

// Drives the mouse code the way a driver would: Interrupt looks up the vector that MouseInit
// installed and calls the routine there with buttons and a position, and the tests then inspect
// the queue or take events back with MouseGetEvent. Start opens graphics before MouseInit, because
// MouseInit ends the program when graphics set-up has stored no mouse range. Vectors, queue and
// environment are shared by the whole process, so what a test changes has to be put back, partly
// in TearDown.
const bool reporterInstalled = uitest::InstallFailureReporter();

// Stands for another program's routine sitting on a user interrupt.
void ForeignRoutine(int, int, int) {}

class MouseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uitest::UseScriptedPlatform(true); }

    void SetUp() override { Start(DriverEga); }
    void TearDown() override
    {
        MouseClose();
        GrClose();
        // Clears only vectors that still hold ForeignRoutine; one left behind would change which
        // vector the next MouseInit picks.
        for (int number = FirstUserVector; number <= LastUserVector; ++number)
            if (DosGetVector(number) == ForeignRoutine)
                DosSetVector(number, nullptr);
    }

    void Start(int driver)
    {
        uitest::StartGraphics(driver, true);
        ASSERT_TRUE(MouseDetect());
        ASSERT_EQ(MouseInit(), nullptr);
        ASSERT_NE(MouseVector(), 0);
    }

    // An event as the driver delivers it: through the user interrupt vector.
    static void Interrupt(int buttons, int x, int y)
    {
        DosInterruptHandler routine = DosGetVector(MouseVector());
        ASSERT_NE(routine, nullptr);
        routine(buttons, x, y);
    }

    static int Waiting()
    {
        const MouseQueueState& q = MouseQueue();
        // When write equals read the queue is either empty or full, and only the flag tells which.
        // The added size keeps the difference positive after a wrap: write 3 and read 250 give (3
        // - 250 + 256) % 256 = 9.
        return q.full ? MouseQueueSize : (q.write - q.read + MouseQueueSize) % MouseQueueSize;
    }
};

TEST_F(MouseTest, InstallsOnTheFirstFreeUserInterruptAndRemovesItOnClose)
{
    EXPECT_EQ(MouseVector(), FirstUserVector);
    EXPECT_EQ(DosGetVector(FirstUserVector), &MouseEventHandler);
    MouseClose();
    EXPECT_EQ(DosGetVector(FirstUserVector), nullptr);
    EXPECT_EQ(MouseVector(), 0);
    MouseClose();  // nothing installed: nothing to do

    DosSetVector(0x60, ForeignRoutine);
    DosSetVector(0x61, ForeignRoutine);
    ASSERT_EQ(MouseInit(), nullptr);
    EXPECT_EQ(MouseVector(), 0x62);
    EXPECT_EQ(DosGetVector(0x60), ForeignRoutine);
}

TEST_F(MouseTest, WithEveryUserInterruptTakenInitGivesTheMessageAndInstallsNothing)
{
    MouseClose();
    for (int number = FirstUserVector; number <= LastUserVector; ++number)
        DosSetVector(number, ForeignRoutine);
    EXPECT_STREQ(MouseInit(), "Mouse Install: All interrupts in use (0x60..0x66)\n");
    EXPECT_EQ(MouseVector(), 0);
    for (int number = FirstUserVector; number <= LastUserVector; ++number)
        EXPECT_EQ(DosGetVector(number), ForeignRoutine);
}

TEST_F(MouseTest, AMouseSettingWithoutADriverLeavesTheMouseOffQuietly)
{
    MouseClose();
    ::unsetenv("VARILUME_MOUSE");  // the driver stops answering
    MouseSetInUse(true);
    // A null result means no error message, not that a handler is in place; MouseVector stays 0.
    // The checks are EXPECT ones, so a failure still reaches the setenv that later tests depend
    // on.
    EXPECT_EQ(MouseInit(), nullptr);
    EXPECT_FALSE(MouseInUse());
    EXPECT_EQ(MouseVector(), 0);
    EXPECT_EQ(DosGetVector(FirstUserVector), nullptr);
    ::setenv("VARILUME_MOUSE", "1", 1);
}

TEST_F(MouseTest, ALeftClickAtTheOriginIsStoredWithSignsAndReadBack)
{
    struct Case {
        int buttons, x, y;
        // Each stored value is the coordinate plus one, so that even 0 can carry a sign. A
        // negative X means the left button is up and a negative Y the right one: 17, 4 with only
        // the right button is stored as -18, 5.
        int16_t storedX, storedY;
        int decodedButtons;
    };
    const Case cases[] = {
        {1, 0, 0, 1, -1, MouseLeft},
        {2, 0, 0, -1, 1, MouseRight},
        {3, 999, 1000, 1000, 1001, MouseLeft | MouseRight},
        {2, 17, 4, -18, 5, MouseRight},
    };
    for (const Case& c : cases) {
        MouseFlushEvents();
        Interrupt(c.buttons, c.x, c.y);
        const MouseQueueEntry& stored = MouseQueue().entries[MouseQueue().read];
        EXPECT_EQ(stored.X, c.storedX);
        EXPECT_EQ(stored.Y, c.storedY);
        ASSERT_TRUE(MouseQueryEvent());
        int x = -1, y = -1, buttons = -1;
        // The result tells whether events were lost, not whether one was found; MouseQueryEvent
        // answers that.
        EXPECT_FALSE(MouseGetEvent(x, y, buttons));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(buttons, c.decodedButtons);
        EXPECT_FALSE(MouseQueryEvent());
    }
}

TEST_F(MouseTest, TheQueueHolds256EventsLosesThe257thAndTakingOneMakesRoom)
{
    MouseFlushEvents();
    // A button is held in each event, because bare movements would be thinned out before reaching
    // the queue.
    for (int i = 0; i < MouseQueueSize; ++i)
        Interrupt(1, i, 0);
    EXPECT_TRUE(MouseQueue().full);
    EXPECT_FALSE(MouseQueue().overflow);
    EXPECT_EQ(MouseQueue().write, MouseQueue().read);

    Interrupt(1, 999, 0);  // lost
    EXPECT_TRUE(MouseQueue().overflow);

    int x = 0, y = 0, buttons = 0;
    EXPECT_TRUE(MouseGetEvent(x, y, buttons));  // the overflow stays reported
    EXPECT_EQ(x, 0);
    EXPECT_FALSE(MouseQueue().full);
    Interrupt(1, 500, 0);  // fits again
    EXPECT_EQ(Waiting(), MouseQueueSize);

    // Events come out oldest first: 1 to 255 remain from the first fill, then 500, which used the
    // room made by taking event 0.
    for (int i = 1; i < MouseQueueSize; ++i) {
        MouseGetEvent(x, y, buttons);
        ASSERT_EQ(x, i);
    }
    MouseGetEvent(x, y, buttons);
    EXPECT_EQ(x, 500);
    EXPECT_FALSE(MouseQueryEvent());
    EXPECT_TRUE(MouseQueue().overflow);  // only a flush clears it
}

TEST_F(MouseTest, FlushDropsEverythingAndClearsFullAndOverflow)
{
    for (int i = 0; i < MouseQueueSize + 3; ++i)
        Interrupt(2, i, i);
    ASSERT_TRUE(MouseQueue().overflow);
    MouseFlushEvents();
    EXPECT_FALSE(MouseQueue().full);
    EXPECT_FALSE(MouseQueue().overflow);
    EXPECT_FALSE(MouseQueryEvent());
    Interrupt(2, 7, 8);
    EXPECT_TRUE(MouseQueryEvent());
}

struct ThrottleCase {
    int driver;
    int divisor;       // bare movements dropped before one is kept
    // One movement in divisor + 1 survives. With 4, numbers 4, 9, 14 and 19 of 0 to 19 are kept;
    // with 2, every third from 2 to 17, which makes six.
    int keptOfTwenty;  // of 20 bare movements
};

class MouseThrottleTest : public MouseTest, public ::testing::WithParamInterface<ThrottleCase> {
protected:
    // Empty so that the base class does not start EGA first; the test body calls Start with its
    // own adapter.
    void SetUp() override {}
};

TEST_P(MouseThrottleTest, KeepsOnlyEveryFewBareMovementsButEveryButtonEvent)
{
    Start(GetParam().driver);
    MouseFlushEvents();
    for (int i = 0; i < 20; ++i)
        Interrupt(0, i, i);
    EXPECT_EQ(Waiting(), GetParam().keptOfTwenty);
    // The first kept movement is the one after the dropped ones.
    int x = 0, y = 0, buttons = 0;
    MouseGetEvent(x, y, buttons);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(x, GetParam().divisor);

    MouseFlushEvents();
    for (int i = 0; i < 20; ++i)
        Interrupt(1, i, i);
    EXPECT_EQ(Waiting(), 20);
}

INSTANTIATE_TEST_SUITE_P(ByAdapter, MouseThrottleTest,
                         ::testing::Values(ThrottleCase{DriverEga, 4, 4}, ThrottleCase{DriverVga, 4, 4},
                                           ThrottleCase{DriverCga, 2, 6},
                                           ThrottleCase{DriverHercules, 2, 6}));

TEST_F(MouseTest, WithoutTheRangeFromGraphicsSetUpInitEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MouseClose();
    GrClose();
    uitest::StartGraphics(DriverEga, false);  // no range: GrInit saw the mouse off
    EXPECT_EXIT(MouseInit(), ::testing::ExitedWithCode(1),
                "MouseInit: Mouse range was not initialized by graphic driver\n");
}

}  // namespace
