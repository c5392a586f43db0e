// The script backend: the line format, the key names, and the delivery rule
// that decides when each command is carried out; the mouse driver's units.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform_test_support.h"

namespace {

using platform_test::StartGraphics;

struct DriverEvent {
    int buttons, x, y;
};
std::vector<DriverEvent> events;

void RecordEvent(int buttons, int x, int y)
{
    events.push_back({buttons, x, y});
}

int Driver(int function, int b = 0, int c = 0, int d = 0)
{
    int a = function;
    MouseDriverCall(a, b, c, d);
    return a;
}

// A mouse driver with the ranges and routine the program sets up on VGA.
void InstallMouse()
{
    setenv("VARILUME_MOUSE", "1", 1);
    StartGraphics(DriverVga, 2);
    events.clear();
    ASSERT_NE(Driver(0x00), 0);
    Driver(0x07, 0, 0, 1000);
    Driver(0x08, 0, 0, 1000);
    DosSetVector(0x60, RecordEvent);
    Driver(0x0C, 0, 0x0B, 0x60);
}

void RemoveMouse()
{
    Driver(0x0C, 0, 0, 0x60);
    DosSetVector(0x60, nullptr);
    unsetenv("VARILUME_MOUSE");
}

std::vector<int> ReadAll(size_t count)
{
    std::vector<int> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(ConReadKey());
    return keys;
}

struct KeyCase {
    const char* line;
    std::vector<int> codes;
};

TEST(Script, KeyNamesGiveTheirPcCodes)
{
    const KeyCase cases[] = {
        {"key Return Esc Backspace Tab Space", {13, 27, 8, 9, 32}},
        {"key Up Down Left Right", {0, 72, 0, 80, 0, 75, 0, 77}},
        {"key Home End PgUp PgDn Ins Del", {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
        {"key F1 F10", {0, 59, 0, 68}},
        {"key Alt-Q Alt-A Alt-Z Alt-m", {0, 16, 0, 30, 0, 44, 0, 50}},
        {"key x 7 # #0 #200", {'x', '7', '#', 0, 200}},
        {"type  a b ", {' ', 'a', ' ', 'b', ' '}},
        {"   type x", {'x'}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        platform::ScriptUseText(std::string(c.line) + "\n");
        EXPECT_EQ(ReadAll(c.codes.size()), c.codes);
        EXPECT_EXIT(ConReadKey(), testing::ExitedWithCode(2), "^Input script ended\n$");
    }
}

TEST(Script, SkipsCommentsAndEmptyLines)
{
    platform::ScriptUseText("# a comment\n\n   \n  # indented comment\ntype ab\r\n");
    EXPECT_EQ(ReadAll(2), (std::vector<int>{'a', 'b'}));
}

TEST(Script, RefusesLinesItCannotRead)
{
    const char* bad[] = {"jump 1", "key Return Nokey", "key", "mouse 1", "mouse 1 2 middle",
                         "click 1 2 left", "point 1 nan", "idle -1", "idle x", "shot", "key #256",
                         "wheel", "wheel 0", "wheel 2 3", "wheel 101", "wheel up"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(platform::ScriptUseText(std::string("type ok\n") + line + "\n"), testing::ExitedWithCode(2),
                    "^Input script line 2: ");
    }
}

TEST(Script, TheMessageOfAWrongLineIsWholeEvenWithAByteZeroInIt)
{
    using namespace std::string_literals;
    EXPECT_EQ(platform::ScriptLoadText("type ok\njump\0x\nkey Esc\n"s),
              "Input script line 2: unknown command jump\0x\n"s);
    EXPECT_EQ(platform::ScriptLoadText("type ok\nkey Esc\n"), "");
}

TEST(Script, KeysWaitUntilTestedAndTheScriptEndsOnARead)
{
    platform::ScriptUseText("type ab\n");
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_TRUE(ConKeyWaiting());  // testing takes nothing
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_EQ(ConReadKey(), 'b');
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_EXIT(ConReadKey(), testing::ExitedWithCode(2), "^Input script ended\n$");
}

TEST(Script, EndsAfterTenThousandEmptyTests)
{
    platform::ScriptUseText("");
    for (int i = 0; i < 9999; ++i)
        ASSERT_FALSE(ConKeyWaiting());
    EXPECT_EXIT(ConKeyWaiting(), testing::ExitedWithCode(2), "^Input script ended\n$");
}

TEST(Script, AProgramWaitingForTheMouseAloneIsFoundStuck)
{
    InstallMouse();
    platform::ScriptUseText("type k\n");
    for (int i = 0; i < 9999; ++i)
        Driver(0x03);
    EXPECT_EXIT(Driver(0x03), testing::ExitedWithCode(2), "^Input script ended\n$");
    EXPECT_TRUE(ConKeyWaiting());  // a key test finds the key at once
    RemoveMouse();
}

TEST(Script, IdleAnswersNoKeyForItsCount)
{
    platform::ScriptUseText("idle 3\nkey Esc\n");
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_EQ(ConReadKey(), 27);

    // An idle longer than the empty-test limit is not a stuck script.
    platform::ScriptUseText("idle 15000\ntype z\n");
    for (int i = 0; i < 15000; ++i)
        ASSERT_FALSE(ConKeyWaiting());
    EXPECT_TRUE(ConKeyWaiting());

    // A read cannot wait for an idle to pass: it ends it.
    platform::ScriptUseText("idle 5\ntype q\n");
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_EQ(ConReadKey(), 'q');
}

TEST(Script, MouseCommandsWithoutADriverAreDropped)
{
    unsetenv("VARILUME_MOUSE");
    StartGraphics(DriverVga, 2);
    EXPECT_FALSE(MouseDriverPresent());
    platform::ScriptUseText("click 10 10\nmouse 5 5 right\ntype k\n");
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_EQ(ConReadKey(), 'k');
}

TEST(Script, ClicksReachTheUserRoutineAtMousePolls)
{
    InstallMouse();
    platform::ScriptUseText("click 100 50\ntype a\nmouse 639 479 right\nmouse 3 4\n");
    // A key test does not carry out a mouse command: the program looks at
    // the mouse first in each pass, and a key must not overrule the click.
    EXPECT_FALSE(ConKeyWaiting());
    EXPECT_TRUE(events.empty());
    Driver(0x03);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].buttons, 1);
    // The key waits until the program has come back to the mouse.
    EXPECT_FALSE(ConKeyWaiting());
    Driver(0x03);
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_EQ(ConReadKey(), 'a');
    // A blocking read cannot poll the mouse: the driver delivers the event
    // while the program waits, and the read ends the script.
    EXPECT_EXIT(ConReadKey(), testing::ExitedWithCode(2), "^Input script ended\n$");
    Driver(0x03);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].buttons, 2);
    EXPECT_EQ(events[1].x, 1000);
    EXPECT_EQ(events[1].y, 1000);
    // A movement after a held button reports the release too.
    Driver(0x03);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].buttons, 0);
    RemoveMouse();
}

int StatusButtons()
{
    int a = 0x03, b = 0, c = 0, d = 0;
    MouseDriverCall(a, b, c, d);
    return b;
}

TEST(Script, ClicksLetGoOnceTakenAndMouseLinesHoldTheirButtons)
{
    InstallMouse();
    platform::ScriptUseText("click 10 10\ntype a\nmouse 20 20 left\ntype b\npoint 0 0\ntype c\n");
    // Each status read takes the event before it; a key line waits for a key test.
    EXPECT_EQ(StatusButtons(), 1);
    ASSERT_EQ(events.size(), 1u);
    // The click, taken, lets its button go, without an event.
    EXPECT_EQ(StatusButtons(), 0);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(ConReadKey(), 'a');
    // A mouse line holds its button after it is taken: a drag goes on.
    EXPECT_EQ(StatusButtons(), 1);
    EXPECT_EQ(StatusButtons(), 1);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(ConReadKey(), 'b');
    // A point is a click too.
    EXPECT_EQ(StatusButtons(), 1);
    EXPECT_EQ(StatusButtons(), 0);
    EXPECT_EQ(events.size(), 3u);
    RemoveMouse();
}

TEST(Script, WheelStepsAreCountedForTheProgramToRead)
{
    InstallMouse();
    platform::ScriptUseText("wheel 3\nwheel -1\nclick 5 5\n");
    EXPECT_EQ(Driver(0x20), 0x20);
    int a = 0x20, b = 99, c = 0, d = 0;
    MouseDriverCall(a, b, c, d);
    EXPECT_EQ(b, 0);   // nothing turned yet
    Driver(0x03);      // carries out "wheel 3"
    a = 0x20;
    MouseDriverCall(a, b, c, d);
    EXPECT_EQ(b, 3);
    a = 0x20;
    MouseDriverCall(a, b, c, d);
    EXPECT_EQ(b, 0);   // read once
    Driver(0x03);      // "wheel -1"
    Driver(0x03);      // the click
    a = 0x20;
    MouseDriverCall(a, b, c, d);
    EXPECT_EQ(b, -1);
    // A turn is no event of the program's mask: only the click reached it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].buttons, 1);
    RemoveMouse();
}

TEST(Script, EventsArriveAtTheSmallestMousePositionOfTheirPixel)
{
    InstallMouse();
    const double scaleX = 639.0 / 1000.0;
    const double scaleY = 479.0 / 1000.0;
    const int pixels[][2] = {{0, 0}, {1, 1}, {100, 50}, {208, 174}, {320, 240}, {638, 478}, {639, 479}};
    std::string script;
    for (const auto& p : pixels)
        script += "click " + std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
    platform::ScriptUseText(script);
    for (size_t i = 0; i < std::size(pixels); ++i)
        Driver(0x03);
    ASSERT_EQ(events.size(), std::size(pixels));
    for (size_t i = 0; i < std::size(pixels); ++i) {
        SCOPED_TRACE(i);
        const DriverEvent& e = events[i];
        EXPECT_EQ(static_cast<int>(e.x * scaleX), pixels[i][0]);
        EXPECT_EQ(static_cast<int>(e.y * scaleY), pixels[i][1]);
        if (e.x > 0) {
            EXPECT_LT(static_cast<int>((e.x - 1) * scaleX), pixels[i][0]);
        }
        if (e.y > 0) {
            EXPECT_LT(static_cast<int>((e.y - 1) * scaleY), pixels[i][1]);
        }
    }
    // The driver reports the last position by function 3; the status read
    // took the last click, whose button is let go then.
    int a = 0x03, b = 0, c = 0, d = 0;
    MouseDriverCall(a, b, c, d);
    EXPECT_EQ(c, events.back().x);
    EXPECT_EQ(d, events.back().y);
    EXPECT_EQ(b, 0);
    RemoveMouse();
}

TEST(Script, PointClicksThePixelOfItsRealCoordinates)
{
    InstallMouse();
    // The EGA mapping of the program: halfHeight 174, aspectFactor 1.2.
    StartGraphics(DriverEga, 1);
    Driver(0x07, 0, 0, 1000);
    Driver(0x08, 0, 0, 1000);
    PlatformSetRealMapping(174, 1.2);
    platform::ScriptUseText("point 0 0\npoint 2.0 -1\n");
    Driver(0x03);
    Driver(0x03);
    ASSERT_EQ(events.size(), 2u);
    const double scaleX = 639.0 / 1000.0;
    const double scaleY = 349.0 / 1000.0;
    EXPECT_EQ(static_cast<int>(events[0].x * scaleX), 208);
    EXPECT_EQ(static_cast<int>(events[0].y * scaleY), 174);
    EXPECT_EQ(static_cast<int>(events[1].x * scaleX), 626);
    EXPECT_EQ(static_cast<int>(events[1].y * scaleY), 348);
    PlatformSetRealMapping(0, 0.0);
    RemoveMouse();
}

TEST(Script, PointFarOffTheScreenLandsOnTheEdgeOnItsSide)
{
    // Far enough out that the real-to-pixel product overflows to infinity:
    // the pixel saturates on the side the point lies, as a drawn line's does.
    InstallMouse();
    PlatformSetRealMapping(240, 0.88);
    platform::ScriptUseText("point 1e308 -1e308\npoint -1e308 1e308\n");
    Driver(0x03);
    Driver(0x03);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].x, 1000);
    EXPECT_EQ(events[0].y, 1000);
    EXPECT_EQ(events[1].x, 0);
    EXPECT_EQ(events[1].y, 0);
    PlatformSetRealMapping(0, 0.0);
    RemoveMouse();
}

TEST(Script, WithoutAUserRoutineMouseCommandsPassAtOnce)
{
    InstallMouse();
    Driver(0x0C, 0, 0, 0x60);  // the program has removed its routine
    platform::ScriptUseText("click 1 1\ntype w\n");
    EXPECT_TRUE(ConKeyWaiting());
    EXPECT_TRUE(events.empty());
    RemoveMouse();
}

TEST(Script, ShotsShowTheScreenWhenTheProgramAsksForMore)
{
    StartGraphics(DriverVga, 2);
    const std::string first = "/tmp/varilume-script-shot1-" + std::to_string(getpid()) + ".ppm";
    const std::string second = "/tmp/varilume-script-shot2-" + std::to_string(getpid()) + ".ppm";
    platform::ScriptUseText("type a\nshot " + first + "\ntype b\nshot " + second + "\n");
    EXPECT_EQ(ConReadKey(), 'a');
    putpixel(0, 0, 15);
    // The first shot is taken at the next request, after the drawing.
    EXPECT_TRUE(ConKeyWaiting());
    putpixel(0, 0, 4);
    EXPECT_EQ(ConReadKey(), 'b');
    EXPECT_FALSE(ConKeyWaiting());
    const std::string a = platform_test::ReadFile(first);
    const std::string b = platform_test::ReadFile(second);
    const size_t header = std::string("P6\n640 480\n255\n").size();
    ASSERT_GT(a.size(), header + 3);
    ASSERT_GT(b.size(), header + 3);
    EXPECT_EQ(a.substr(header, 3), "\xFF\xFF\xFF");
    EXPECT_EQ(b.substr(header, 3), std::string("\xAA\x00\x00", 3));
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(Script, TonesAndDelaysTakeNoTimeAndTonesAreTraced)
{
    const size_t before = platform_test::ReadFile(platform_test::TracePath()).size();
    for (int i = 0; i < 50; ++i)
        ConDelay(1000);  // would be 50 s
    ConTone(1000, 100);
    ConTone(400, 300);
    const std::string trace = platform_test::ReadFile(platform_test::TracePath()).substr(before);
    EXPECT_EQ(trace, "beep 1000 100\nbeep 400 300\n");
}

TEST(MouseDriver, UnitsForPixelFindTheSmallestPosition)
{
    const double scales[] = {0.639, 0.349, 0.197, 0.0899, 1.0, 2.5};
    for (double scale : scales)
        for (int pixel = 0; pixel < 700; pixel += 7) {
            const int p = platform::MouseUnitsForPixel(pixel, scale, 0, 100000);
            ASSERT_GE(static_cast<int>(p * scale), pixel) << scale << " " << pixel;
            if (p > 0) {
                ASSERT_LT(static_cast<int>((p - 1) * scale), pixel) << scale << " " << pixel;
            }
        }
    EXPECT_EQ(platform::MouseUnitsForPixel(-5, 0.639, 0, 1000), 0);
    EXPECT_EQ(platform::MouseUnitsForPixel(5000, 0.639, 0, 1000), 1000);
}

}  // namespace
