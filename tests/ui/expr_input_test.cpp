// Reading an expression with error reports: from a file, line after line,
// and from the keyboard with the default text.
#include <cstring>
#include <memory>

#include "expr/expr.h"
#include "ui/ui_script_support.h"

namespace {

// Installed during static initialisation, before a test runs: graphics sends the standard output
// to the null device, so failures have to go to stderr.
const bool reporterInstalled = uitest::InstallFailureReporter();

// EGA: 174 pixels a unit of y, x scaled by 1.2.
const int PromptX = static_cast<int>((1.25 * 174 + 174) * 1.2);
// The cast drops the fraction: 0.7 * 174 + 174 = 295.8 gives row 295, and MessageY's 313.2 gives
// 313. The tests compare traced positions exactly, so rounding to nearest would miss the prompt
// row.
const int PromptY = static_cast<int>(0.7 * 174 + 174);
const int MessageY = static_cast<int>(0.8 * 174 + 174);

// unique_ptr calls its deleter only for a pointer that is not null, so fclose never gets a null
// file.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The rewind puts the reader at the first line; without it reading would start behind the text
// just written. The caller owns the file, and closing it also deletes it.
File FileWith(const char* contents)
{
    File file(std::tmpfile());
    std::fputs(contents, file.get());
    std::rewind(file.get());
    return file;
}

class InputTest : public ::testing::Test {
protected:
    // The script is shared by the suite, and a test that needs keys skips to its own segment
    // number first. Segment 200 has one Return for each of the four lines reported there: u+,
    // w*b+z, sin and next.
    static void SetUpTestSuite()
    {
        uitest::UseScript({{200, {"key Return", "key Return", "key Return", "key Return"}},
                           {201, {"key Return"}},
                           {202, {"key Esc Return"}},
                           {203, {"key Return"}}},
                          false);
    }
    void SetUp() override { uitest::StartGraphics(DriverEga); }
    void TearDown() override { GrClose(); }

    // Takes the trace's size from before a call, so that only texts drawn since then are looked
    // at.
    static std::vector<uitest::TracedText> TextsSince(std::size_t from)
    {
        return uitest::TracedTexts(uitest::TraceLines(), from);
    }
};

TEST_F(InputTest, FileLinesAreTriedUntilOneParsesWithOnlyUAndV)
{
    uitest::SkipToSegment(200);
    File file = FileWith("u+\nw*b+z\nsin\nu*v\nnext\n");
    ExprText text{};
    std::memset(text.data(), 'x', text.size());  // stale bytes behind the text
    text[0] = '\0';
    std::size_t from = uitest::TraceLines().size();
    ExprTree* tree = ExprReadAndParse(file.get(), false, "X(u, v) =", "u", text);
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(text.data(), "U*V");
    // From index 3, behind "U*V", to the end of the array: the x bytes set above must all have
    // been cleared.
    for (std::size_t i = std::strlen(text.data()); i < text.size(); ++i)
        ASSERT_EQ(text[i], '\0') << i;
    ExprSetParam(3.0, ExprParamU);
    ExprSetParam(4.0, ExprParamV);
    EXPECT_EQ(ExprEval(tree), 12.0);
    ExprFree(tree);

    std::vector<std::string> messages, faulty;
    for (const uitest::TracedText& t : TextsSince(from)) {
        if (t.x == PromptX && t.y == MessageY && t.colour == 4)
            messages.push_back(t.text);
        if (t.x == PromptX && t.y == PromptY)
            faulty.push_back(std::to_string(t.colour) + " " + t.text);
    }
    // One message for each refused line, in file order; w*b+z gives a single one, naming B.
    EXPECT_EQ(messages, (std::vector<std::string>{"One Operand Method!", "B - Invalid Parameter",
                                                  "Param. expected"}));
    // Syntax errors show the text in yellow while the message waits, then erase
    // it; a refused parameter shows no text.
    EXPECT_EQ(faulty, (std::vector<std::string>{"14 U+", "0 U+", "14 SIN", "0 SIN"}));

    // The line after the good one is still there for the next expression.
    ExprText next{};
    ExprTree* second = ExprReadAndParse(file.get(), false, "Y(u, v) =", "v", next);
    EXPECT_EQ(second, nullptr);  // NEXT is no known name: reported, then the end of the file
    ExprFree(second);
}

TEST_F(InputTest, TheEndOfTheFileGivesNullAndLeavesTheText)
{
    uitest::SkipToSegment(201);
    File file = FileWith("u+\n");
    ExprText text{};
    // The only line fails and the file ends, so the result is null while the text keeps the last
    // line tried, in capitals.
    EXPECT_EQ(ExprReadAndParse(file.get(), false, "Z(u, v) =", "", text), nullptr);
    EXPECT_STREQ(text.data(), "U+");
    File empty = FileWith("");
    ExprText untouched{};
    std::snprintf(untouched.data(), untouched.size(), "keep");
    EXPECT_EQ(ExprReadAndParse(empty.get(), false, "Z(u, v) =", "", untouched), nullptr);
    EXPECT_STREQ(untouched.data(), "keep");
}

TEST_F(InputTest, AnEmptyFileLineTakesTheDefault)
{
    // No segment is needed here: the default parses at once, so no message waits for a key.
    File file = FileWith("\n");
    ExprText text{};
    ExprTree* tree = ExprReadAndParse(file.get(), false, "Y(u, v) =", "v", text);
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(text.data(), "V");
    EXPECT_NE(ExprHasParam(tree, ExprParamV), 0);
    ExprFree(tree);
}

TEST_F(InputTest, AnEmptyEntryOnTheKeyboardTakesTheDefault)
{
    uitest::SkipToSegment(202);
    ExprText text{};
    std::size_t from = uitest::TraceLines().size();
    // A null file with the flag true reads from the keyboard; the segment's Esc and Return enter
    // an empty line.
    ExprTree* tree = ExprReadAndParse(nullptr, true, "X(u, v) =", "u", text);
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(text.data(), "U");
    ExprFree(tree);
    // The line was offered with the default text behind the prompt.
    bool offered = false, prompted = false;
    for (const uitest::TracedText& t : TextsSince(from)) {
        // The offered default is still in small letters, as passed in; only the text handed back
        // is in capitals.
        offered = offered || (t.text == "u" && t.colour == 3);
        prompted = prompted || (t.text == "X(u, v) =" && t.colour == 3 && t.y == PromptY);
    }
    EXPECT_TRUE(offered);
    EXPECT_TRUE(prompted);
}

TEST_F(InputTest, AnEmptyZLineGoesToTheParserAsItIs)
{
    uitest::SkipToSegment(203);
    // The default is empty too, so the first line is reported as wrong syntax, the segment's
    // Return answers that, and the second line, u, gives the tree.
    File file = FileWith("\nu\n");
    ExprText text{};
    std::size_t from = uitest::TraceLines().size();
    ExprTree* tree = ExprReadAndParse(file.get(), false, "Z(u, v) =", "", text);
    ASSERT_NE(tree, nullptr);
    ExprFree(tree);
    bool wrongSyntax = false;
    for (const uitest::TracedText& t : TextsSince(from))
        wrongSyntax = wrongSyntax || (t.text == "Wrong syntax" && t.colour == 4);
    EXPECT_TRUE(wrongSyntax);
}

}  // namespace
