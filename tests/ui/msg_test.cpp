// Messages and the line editor, driven by scripted keys.
#include <cstring>

#include "ui/ui_script_support.h"

namespace {

// Plays scripted keys into the message routines and checks the resulting text together with the
// trace of drawn strings and beeps. SetUpTestSuite loads one script for the suite, with a numbered
// segment for each test that reads keys, and such a test jumps to its segment before it starts.
// Where drawing or sound is checked, the trace length is noted first and only lines added after it
// are examined. Colour 0 in the trace is text being erased.
const bool reporterInstalled = uitest::InstallFailureReporter();

const std::string Beep = "beep 1000 100";

// One edit: the text and buffer size it starts with, the keys typed (script
// lines, the last one ending the edit), the text it ends with, and how many
// refusals sounded.
struct EditCase {
    const char* name;
    const char* start;
    // Counts the terminator, so a size of 4 is full with abc. In that case inserting d and
    // appending e and g are refused with three beeps, while overwriting still works and turns abc
    // into fbc.
    std::size_t size;
    // The cases share one script segment, so a case whose keys did not end its edit would go on to
    // take the keys of the next.
    std::vector<std::string> keys;
    const char* result;
    int beeps;
};

// In order: the insert/overwrite choice carries from one case to the next.
const std::vector<EditCase> editCases = {
    {"empty: backspace and left refuse", "", 64, {"key Backspace Left Return"}, "", 2},
    {"typing into an empty line", "", 64, {"type a b", "key Return"}, "a b", 0},
    {"return alone keeps the text", "keep", 64, {"key Return"}, "keep", 0},
    {"insert at the start", "abc", 64, {"type X", "key Return"}, "Xabc", 0},
    {"end then type appends", "abc", 64, {"key End", "type d", "key Return"}, "abcd", 0},
    {"home goes back to the start", "abc", 64, {"key End Home", "type Q", "key Return"}, "Qabc", 0},
    {"backspace removes before the cursor", "abc", 64, {"key Right Right Backspace Return"}, "ac", 0},
    {"del removes at the cursor, refuses at the end", "abc", 64,
     {"key Right Del Del Del Return"}, "a", 1},
    {"right refuses at the end", "abc", 64, {"key End Right Left Left Del Return"}, "ac", 1},
    {"left refuses at the start", "abc", 64, {"key Left Right Left Left Return"}, "abc", 2},
    {"esc empties and editing goes on", "hello", 64, {"key Esc", "type xy", "key Return"}, "xy", 0},
    {"esc then return gives an empty text", "hello", 64, {"key Esc Return"}, "", 0},
    {"other keys are ignored", "ab", 64, {"key F1 Up Down PgUp Tab Alt-Q #7 #127 Return"}, "ab", 0},
    {"line feed ends the edit too", "ab", 64, {"type c", "key #10"}, "cab", 0},
    {"overwrite replaces inside, appends at the end", "abc", 64,
     {"key Ins", "type XY", "key End", "type Z", "key Return"}, "XYcZ", 0},
    {"overwrite lasts into the next edit", "abc", 64, {"key Right", "type Q", "key Return"}, "aQc", 0},
    {"ins flips back to insert", "abc", 64, {"key Ins", "type Q", "key Return"}, "Qabc", 0},
    {"a full buffer refuses inserting and appending", "abc", 4,
     {"type d", "key End", "type e", "key Ins Home", "type f", "key End", "type g", "key Ins Return"},
     "fbc", 3},
    {"a buffer of one byte holds only the empty text", "", 1, {"type a", "key Return"}, "", 1},
};

class MsgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<uitest::ScriptSegment> segments;
        std::vector<std::string> edits;
        // The keys are joined in table order. The loop in EditorKeysAsATable must follow the same
        // order, since keys belong to a case by position alone.
        for (const EditCase& c : editCases)
            edits.insert(edits.end(), c.keys.begin(), c.keys.end());
        segments.push_back({200, edits});
        segments.push_back({201, {"type abcdefghijklmnopqrst", "key Home End Return"}});
        segments.push_back({202, {"type pqrstuvwxyzabcde", "key Return"}});
        segments.push_back({203, {"type box.fun", "key Return"}});
        segments.push_back({204, {"key Up", "type A"}});
        segments.push_back({205, {"key Return"}});
        uitest::UseScript(segments, false);
    }

    void SetUp() override { uitest::StartGraphics(DriverEga); }
    void TearDown() override { GrClose(); }

    // True when no pixel of the MenuWindow's dialogue area is lit.
    static bool DialogueAreaEmpty()
    {
        // Takes the whole screen without clipping, so that the absolute pixels from GrPixelX and
        // GrPixelY suit getpixel. The call goes straight to the library and the caller's viewport
        // is not put back; the tests use this check as their last step.
        setviewport(0, 0, getmaxx(), getmaxy(), 0);
        for (int y = GrPixelY(-0.6); y <= GrPixelY(-0.97) - 1; ++y)
            for (int x = GrPixelX(1.2) + 3; x < GrPixelX(2.0) - 2; ++x)
                if (getpixel(x, y) != 0)
                    return false;
        return true;
    }
};

TEST_F(MsgTest, EditorKeysAsATable)
{
    uitest::SkipToSegment(200);
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(c.size + 8, '#');  // the bytes past size must survive
        std::strcpy(buffer.data(), c.start);
        const std::size_t traced = uitest::TraceLines().size();
        MsgEditLine(1.25, -0.9, buffer.data(), c.size, 3);
        EXPECT_STREQ(buffer.data(), c.result);
        EXPECT_EQ(uitest::CountLines(uitest::TraceLines(), traced, Beep), c.beeps);
        for (std::size_t i = c.size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    EXPECT_TRUE(DialogueAreaEmpty());
}

TEST_F(MsgTest, ALongTextIsShownFromTenBeforeTheCursor)
{
    uitest::SkipToSegment(201);
    char buffer[64] = "";
    const std::size_t traced = uitest::TraceLines().size();
    MsgEditLine(1.25, -0.9, buffer, sizeof buffer, 3);
    EXPECT_STREQ(buffer, "abcdefghijklmnopqrst");

    // Each state is drawn in colour 3 with its cursor mark in white, then the
    // same strings are written again in colour 0.
    std::vector<uitest::TracedText> shown;
    for (const auto& t : uitest::TracedTexts(uitest::TraceLines(), traced))
        if (t.colour == 3)
            shown.push_back(t);
    // The cursor passes 0 to 20 while the letters are typed, which makes 21 states with the start,
    // and Home and End add one each. Up to 20, element n is thus the state with the cursor at n.
    ASSERT_EQ(shown.size(), 23u);  // before each of the 20 letters, after Home, after End, after Return's key
    const int x = GrPixelX(1.25);
    EXPECT_EQ(shown[15].text, "abcdefghijklmno");   // cursor 15: still from the start
    EXPECT_EQ(shown[16].text, "ghijklmnop");        // cursor 16: from character 6
    EXPECT_EQ(shown[20].text, "klmnopqrst");        // cursor 20: from the 11th character
    EXPECT_EQ(shown[21].text, "abcdefghijklmnopqrst");  // Home
    EXPECT_EQ(shown[22].text, "klmnopqrst");        // End
    for (const auto& t : shown)
        EXPECT_EQ(t.x, x);

    // The cursor mark stands at cursor - first characters from the text.
    std::vector<uitest::TracedText> marks;
    for (const auto& t : uitest::TracedTexts(uitest::TraceLines(), traced))
        if (t.text == "_" && t.colour == 15)
            marks.push_back(t);
    ASSERT_EQ(marks.size(), 23u);
    EXPECT_EQ(marks[15].x, x + 15 * 8);
    // Characters are 8 pixels wide. At cursor 16 the shown text starts at character 6, so the mark
    // stands 16 - 6 = 10 places in; at cursor 15 nothing is cut off yet and the mark stands
    // further right.
    EXPECT_EQ(marks[16].x, x + 10 * 8);
    EXPECT_EQ(marks[22].x, x + 10 * 8);
    EXPECT_EQ(marks[21].x, x);
}

TEST_F(MsgTest, EditingGivesTheCallersViewportBack)
{
    uitest::SkipToSegment(202);
    // The view window's right edge is column 438 and real x 1.25 is column 469, so the editor has
    // to leave this viewport to draw and return to it afterwards.
    GrClearViewWindow();
    ViewportSettings before{};
    getviewsettings(before);
    char buffer[32] = "";
    MsgEditLine(1.25, -0.9, buffer, sizeof buffer, 3);
    EXPECT_STREQ(buffer, "pqrstuvwxyzabcde");
    ViewportSettings after{};
    getviewsettings(after);
    EXPECT_EQ((std::array{after.left, after.top, after.right, after.bottom, after.clip}),
              (std::array{before.left, before.top, before.right, before.bottom, before.clip}));
    // The stored origin must come back along with the library's, or later moves would subtract the
    // wrong corner.
    EXPECT_EQ(GrGetState().viewportX, before.left);
    TextSettings text{};
    gettextsettings(text);
    EXPECT_EQ(text.font, 0);
}

TEST_F(MsgTest, ReadLineInteractivelyPromptsEditsAndErases)
{
    uitest::SkipToSegment(203);
    char buffer[128] = "";
    const std::size_t traced = uitest::TraceLines().size();
    EXPECT_TRUE(MsgReadLine(nullptr, true, "File name:", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "box.fun");
    const auto texts = uitest::TracedTexts(uitest::TraceLines(), traced);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().text, "File name:");
    EXPECT_EQ(texts.front().colour, 3);
    EXPECT_EQ(texts.front().x, GrPixelX(1.25));
    EXPECT_EQ(texts.front().y, GrPixelY(-0.7));
    // The last string traced is the prompt again in colour 0, which wipes it off the screen once
    // the edit is over.
    EXPECT_EQ(texts.back().text, "File name:");
    EXPECT_EQ(texts.back().colour, 0);
    EXPECT_TRUE(DialogueAreaEmpty());
}

TEST_F(MsgTest, ReadLineFromAFileDropsTheLastCharacter)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("abc\n\nxyz", file);
    // C requires a reposition between writing to a stream and reading from it, and the lines have
    // to be read from the start.
    std::rewind(file);
    char buffer[16] = "unchanged";
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "xy");  // a last line without a newline loses its last letter
    // Refilled so that the check below can tell that a read at the end of the file leaves the
    // buffer alone.
    std::strcpy(buffer, "unchanged");
    EXPECT_FALSE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "unchanged");
    std::fclose(file);
}

TEST_F(MsgTest, ReadLineFromAFileTakesCarriageReturnLineEndsAsLineEnds)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // tmpfile opens in binary mode, so the carriage returns reach MsgReadLine untranslated. The
    // two CR LF pairs are removed whole, while the lone CR goes as the dropped last character.
    std::fputs("u*v\r\n\r\nab\r", file);
    std::rewind(file);
    char buffer[16] = "";
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "u*v");
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab");  // a last CR without its newline is the last character
    std::fclose(file);
}

TEST_F(MsgTest, ReadLineFromAFileStaysInsideASmallBuffer)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("abcdefgh\n", file);
    std::rewind(file);
    std::vector<char> buffer(12, '#');
    // The buffer really has 12 bytes but the call is told 4, so the marks from index 4 on reveal a
    // write past the limit. Room for the terminator leaves three characters, abc, and dropping the
    // last gives ab.
    EXPECT_TRUE(MsgReadLine(file, false, "", buffer.data(), 4));
    EXPECT_STREQ(buffer.data(), "ab");  // three characters read, the last one dropped
    for (std::size_t i = 4; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#');
    std::fclose(file);
}

TEST_F(MsgTest, AnArrowKeyEndsTheWaitWithoutLeavingItsScanCode)
{
    uitest::SkipToSegment(204);
    const std::size_t traced = uitest::TraceLines().size();
    MsgWait("Load Surf. first");
    // Up arrives as two bytes. Had MsgWait taken only the first, this read would return the second
    // one instead of the A typed after it.
    EXPECT_EQ(ConReadKey(), 'A');  // the Up arrow's second byte was taken with it
    const auto texts = uitest::TracedTexts(uitest::TraceLines(), traced);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "Load Surf. first");
    EXPECT_EQ(texts[0].colour, 4);
    EXPECT_EQ(texts[0].y, GrPixelY(-0.8));
    EXPECT_EQ(texts[1].text, "Press Return:");
    EXPECT_EQ(texts[1].y, GrPixelY(-0.9));
    EXPECT_EQ(texts[2].colour, 0);
    EXPECT_EQ(texts[3].colour, 0);
    EXPECT_TRUE(DialogueAreaEmpty());
}

TEST_F(MsgTest, AnEmptyMessageShowsPressReturnAlone)
{
    uitest::SkipToSegment(205);
    const std::size_t traced = uitest::TraceLines().size();
    MsgWait("");
    std::vector<std::string> drawn;
    for (const auto& t : uitest::TracedTexts(uitest::TraceLines(), traced))
        drawn.push_back(t.text);
    // One string drawn and one erased: an empty message adds no traced text at all, where a
    // message with letters makes four.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Press Return:", "Press Return:"}));
}

}  // namespace
