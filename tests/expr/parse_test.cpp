// The parser: the language's quirks, every error code, the stack limits and the
// scanner's token rules. Trees are compared through their printed form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr/expr.h"
#include "expr/steps.h"

namespace {

// Copies source into a zero-filled buffer. At most size() - 1 characters are copied, so the last
// byte stays NUL, and a longer source is cut without notice. A test that needs a buffer with no
// terminator has to fill it itself.
ExprText MakeText(const std::string& source) {
    ExprText text{};
    std::strncpy(text.data(), source.c_str(), text.size() - 1);
    return text;
}

// The printed tree of source, or "error: " and the message of its parse error.
std::string ParseAndPrint(const std::string& source) {
    // A local buffer is needed because ExprParse rewrites its argument in upper case.
    ExprText text = MakeText(source);
    ExprTree* tree = ExprParse(text);
    // Reading the code also clears it, so it is read once, right after the parse, and kept for
    // both branches below.
    const int error = ExprParseError();
    if (tree == nullptr) {
        const char* message = ExprParseErrorMessage(error);
        // Codes outside 1 to 7 have no message. They come out as their number, so the failed
        // comparison still shows which code it was.
        return std::string("error: ") + (message != nullptr ? message : std::to_string(error));
    }
    EXPECT_EQ(error, 0) << source;
    ExprText out{};
    ExprPrint(tree, out);
    ExprFree(tree);
    return out.data();
}

std::string Repeat(const std::string& piece, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += piece;
    return result;
}

// The parse error code of source; 0 when it parses.
int ParseErrorOf(const std::string& source) {
    ExprText text = MakeText(source);
    ExprTree* tree = ExprParse(text);
    const int error = ExprParseError();
    // On a failed parse tree is null and is still passed on, so this helper relies on ExprFree
    // accepting null.
    ExprFree(tree);
    return error;
}

struct ParseCase {
    const char* source;
    const char* expected;  // the printed tree
};

struct ParseErrorCase {
    const char* source;
    ParseErr error;
};

TEST(ExprParse, BuildsTheTreesOfTheLanguage) {
    // Each row pins one rule. Unary minus binds tighter than the power, so "-u^2" is (-U)^2.
    // Operators of equal rank group from the left, so "u-v-w" is (U-V)-W. "1.2.3" is one number
    // token whose readable beginning, 1.2, is its value.
    const ParseCase cases[] = {
        {"u", "U"},
        {"U/V", "U/V"},
        {"u/v", "U/V"},
        {"u / v", "U/V"},
        {"\tu\t/ v ", "U/V"},
        {"u-v-w", "((U-V)-W)"},
        {"--u", "(-(-U))"},
        {"-u^2", "(-U)^2"},
        {"2^-u", "2^(-U)"},
        {"2^3^2", "(2^3)^2"},
        {"u min v/2", "(U min V)/2"},
        {"1+u max v", "(1+U max V)"},
        {"2min3", "2 min 3"},
        {"u min v", "U min V"},
        {"sin(u)^2", "sin(U)^2"},
        {"arc sin(u)", "arcsin(U)"},
        {"arccos(u)", "arccos(U)"},
        {"ARC  TAN (u)", "arctan(U)"},
        {"sqrt(u)+sqr(v)", "(sqrt(U)+sqr(V))"},
        {"ln(u)*log(v)", "ln(U)*log(V)"},
        {"abs(u)%exp(v)", "abs(U)%exp(V)"},
        {"cos(u)-tan(v)", "(cos(U)-tan(V))"},
        {"u*-v", "U*(-V)"},
        {"u+-v", "(U+(-V))"},
        {"u/-v", "U/(-V)"},
        {"u%-v", "U%(-V)"},
        {"u max -v", "U max (-V)"},
        {"(u-v)", "(U-V)"},
        {"((u))", "U"},
        {"1.2.3", "1.2"},
        {".5", "0.5"},
        {"5.", "5"},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(ParseAndPrint(c.source), c.expected) << c.source;
}

// Checks the grouping by value and not by printed text: (2^3)^2 is 8^2 = 64, while grouping from
// the right would give 2^9 = 512.
TEST(ExprParse, PowerIsLeftAssociative) {
    ExprText text = MakeText("2^3^2");
    ExprTree* tree = ExprParse(text);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ExprEval(tree), 64.0);
    ExprFree(tree);
}

// Parameters are numbered from A = 0, which makes U 20. The index is stored in the node's Value as
// a double, and the node is a leaf with no children.
TEST(ExprParse, ParameterNodeCarriesTheLetterIndex) {
    ExprText text = MakeText("u");
    ExprTree* tree = ExprParse(text);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Kind, KindParam);
    EXPECT_EQ(tree->Value, 20.0);
    EXPECT_EQ(tree->Left, nullptr);
    EXPECT_EQ(tree->Right, nullptr);
    ExprFree(tree);
}

TEST(ExprParse, ReportsEveryErrorCode) {
    // The code depends on how the text splits into tokens. "1e5" is the number 1, the parameter E
    // and the number 5, so operands stand side by side without an operator. "sinh(u)" begins with
    // the function sin followed by the parameter H. In "uminv" and "tx(u)" a letter that starts no
    // known name is followed by another letter, and that is refused instead of being read as a
    // parameter.
    const ParseErrorCase cases[] = {
        {"", ParseErrWrongSyntax},
        {"   ", ParseErrWrongSyntax},
        {"2(u+1)", ParseErrWrongSyntax},
        {"(u)(v)", ParseErrWrongSyntax},
        {"2(u+1)/v+3", ParseErrWrongSyntax},
        {"(u)(v)+w)", ParseErrWrongSyntax},
        {"sin", ParseErrParamExpected},
        {"sin+u", ParseErrParamExpected},
        {"sin u", ParseErrOneOperand},
        {"2u", ParseErrOneOperand},
        {"u v", ParseErrOneOperand},
        {"u+", ParseErrOneOperand},
        {"/u", ParseErrOneOperand},
        {"1e5", ParseErrOneOperand},
        {"sinh(u)", ParseErrTwoOperands},
        {"u sin v", ParseErrTwoOperands},
        {"u)", ParseErrParenMismatch},
        {"(u", ParseErrParenMismatch},
        {"()", ParseErrParenMismatch},
        {"u,v", ParseErrUndefFunction},
        {"u#2", ParseErrUndefFunction},
        {"tx(u)", ParseErrUndefFunction},
        {"uminv", ParseErrUndefFunction},
        {"arc(u)", ParseErrUndefFunction},
        {"arcs(u)", ParseErrUndefFunction},
        {"arc", ParseErrUndefFunction},
        {"arcsqrt(u)", ParseErrUndefFunction},   // a function with no arc form
        {"arc arcsin(u)", ParseErrUndefFunction},
        {"u+\xe9", ParseErrUndefFunction},
    };
    for (const ParseErrorCase& c : cases) EXPECT_EQ(ParseErrorOf(c.source), c.error) << c.source;
}

// A call uses two stack places, one for the function and one for its parenthesis, while a plain
// parenthesis uses one. With room for 97, 48 calls take 96 and fit; 49 would need 98.
TEST(ExprParse, StackHoldsNinetySevenParenthesesAndFortyEightCalls) {
    // Parentheses leave no node in the tree, so all 97 pairs vanish from the printed text.
    EXPECT_EQ(ParseAndPrint(Repeat("(", 97) + "u" + Repeat(")", 97)), "U");
    EXPECT_EQ(ParseErrorOf(Repeat("(", 98) + "u" + Repeat(")", 98)), ParseErrStackOverflow);
    EXPECT_EQ(ParseAndPrint(Repeat("sin(", 48) + "u" + Repeat(")", 48)),
              Repeat("sin(", 48) + "U" + Repeat(")", 48));
    EXPECT_EQ(ParseErrorOf(Repeat("sin(", 49) + "u" + Repeat(")", 49)), ParseErrStackOverflow);
}

TEST(ExprParse, NumberTokensThatCannotBeReadAreRefused) {
    // A 1 followed by 254 zeros makes 255 characters, the longest number token accepted here. One
    // more zero is refused for the token's length, since 1e255 itself is well within the range of
    // a double.
    const std::string digits255 = "1" + Repeat("0", 254);
    EXPECT_EQ(ParseAndPrint(digits255), "1e+254");
    EXPECT_EQ(ParseErrorOf(digits255 + "0"), ParseErrWrongSyntax);
    EXPECT_EQ(ParseErrorOf("u+" + Repeat(".", 300)), ParseErrWrongSyntax);
    // These two are short enough but have no readable number at their start, unlike "1.2.3", whose
    // beginning can be used.
    EXPECT_EQ(ParseErrorOf("."), ParseErrWrongSyntax);
    EXPECT_EQ(ParseErrorOf("..5"), ParseErrWrongSyntax);
}

// The stray parenthesis is the last character, yet the whole text is already in upper case when
// the parse fails. Callers that want to keep the user's spelling must pass a copy.
TEST(ExprParse, UpperCasesTheCallersTextEvenOnFailure) {
    ExprText text = MakeText("sin(u) + v)");
    EXPECT_EQ(ExprParse(text), nullptr);
    EXPECT_STREQ(text.data(), "SIN(U) + V)");
    EXPECT_EQ(ExprParseError(), ParseErrParenMismatch);
    EXPECT_EQ(ExprParseError(), 0);  // read and cleared
}

TEST(ExprParse, ASuccessfulParseClearsAnOldErrorCode) {
    ExprText bad = MakeText("u+");
    // The error code is left unread on purpose. Reading it here would clear it, and the check
    // after the second parse would then prove nothing.
    EXPECT_EQ(ExprParse(bad), nullptr);
    ExprText good = MakeText("u");
    ExprTree* tree = ExprParse(good);
    EXPECT_EQ(ExprParseError(), 0);
    ExprFree(tree);
}

TEST(ExprParse, ATextFillingTheWholeBufferIsScannedSafely) {
    // No terminator inside the buffer: the scanner must not look past its end.
    ExprText text{};
    // Fills the terminator's place too, so only the buffer's size can stop the scanner. The text
    // is refused because U is followed by another letter.
    text.fill('u');
    EXPECT_EQ(ExprParse(text), nullptr);
    EXPECT_EQ(ExprParseError(), ParseErrUndefFunction);
    // 511 pairs and the last letter are 2 * 511 + 1 = 1023 characters, the longest text that still
    // leaves room for the terminator. Its 512 operands parse although the stack holds far fewer
    // entries, because a chain of sums does not nest the way parentheses do.
    std::string sum = Repeat("u+", 511) + "u";  // 1023 characters
    ExprText full = MakeText(sum);
    ExprTree* tree = ExprParse(full);
    ASSERT_NE(tree, nullptr);
    ExprFree(tree);
}

TEST(ExprParseErrorMessage, GivesTheSevenMessages) {
    const char* expected[] = {"Wrong syntax",        "Param. expected",   "One Operand Method!",
                              "Two Operands Method!", "Internal Stack O.F.", "Mismatch paranth.",
                              "Undef. func, used"};
    // Codes start at 1 and the array at 0, hence the shift by one. ParseAndPrint depends on the
    // null returned outside this range.
    for (int code = 1; code <= 7; ++code) EXPECT_STREQ(ExprParseErrorMessage(code), expected[code - 1]);
    EXPECT_EQ(ExprParseErrorMessage(0), nullptr);
    EXPECT_EQ(ExprParseErrorMessage(8), nullptr);
}

// One scanned token. The value carries meaning for numbers and parameters; Scan stores 0 for the
// other kinds.
struct Token {
    int kind;
    double value;
};

// Splits source into tokens without building a tree, so sequences that are no valid expression can
// be tested too. The text is put in upper case first, as ExprParse does with its own.
std::vector<Token> Scan(const std::string& source) {
    // An empty parse leaves the previous-token kind at the start of text.
    ExprText empty{};
    // The scanner remembers the previous token between calls and uses it to tell a unary minus
    // from a binary one. Without this reset a leading minus would depend on whatever was scanned
    // before.
    EXPECT_EQ(ExprParse(empty), nullptr);
    // Drops the error code that the empty parse left behind.
    ExprParseError();
    ExprText text = MakeText(source);
    ExprUpperCase(text);
    std::vector<Token> tokens;
    uint16_t position = 0;
    for (;;) {
        double value = 0.0;
        const int kind = ExprNextToken(text, position, value);
        // A negative kind is a scan error and ends the list just as the end of the text does.
        // Callers see no more than a shorter list, so they check its size.
        if (kind == KindEnd || kind < 0) break;
        tokens.push_back({kind, kind == KindNumber || kind == KindParam ? value : 0.0});
    }
    return tokens;
}

TEST(ExprNextToken, TakesTheKnownNameThatBeginsAtTheLetter) {
    const auto sinh = Scan("-SINH");
    // Has to be an ASSERT: with fewer tokens the indexing below would run past the vector.
    ASSERT_EQ(sinh.size(), 3u);
    EXPECT_EQ(sinh[0].kind, KindNegate);
    EXPECT_EQ(sinh[1].kind, KindSin);
    EXPECT_EQ(sinh[2].kind, KindParam);
    EXPECT_EQ(sinh[2].value, 7.0);

    // There is no exponent notation in the input: E is the parameter with index 4, between the
    // numbers 1 and 5.
    const auto exponent = Scan("1E5");
    ASSERT_EQ(exponent.size(), 3u);
    EXPECT_EQ(exponent[0].kind, KindNumber);
    EXPECT_EQ(exponent[0].value, 1.0);
    EXPECT_EQ(exponent[1].kind, KindParam);
    EXPECT_EQ(exponent[1].value, 4.0);
    EXPECT_EQ(exponent[2].value, 5.0);

    // SQRT and SQR share their first letters. If SQR were matched first in "SQRT", a T would be
    // left over and the number of tokens would no longer agree.
    const auto names = Scan("SQRT SQR LN LOG EXP ABS MIN MAX TAN COS");
    const int kinds[] = {KindSqrt, KindSqr, KindLn, KindLog, KindExp,
                         KindAbs,  KindMin, KindMax, KindTan, KindCos};
    ASSERT_EQ(names.size(), std::size(kinds));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].kind, kinds[i]) << i;
}

TEST(ExprNextToken, MinusIsUnaryAfterOperatorsAndAtTheStart) {
    // A minus after an operand is binary; at the start or after *, MIN, ^ or another minus it is a
    // negation. In "X--Y" the first minus follows X and subtracts, and the second follows that
    // minus and negates Y.
    const auto tokens = Scan("-U-V*-(W MIN -2)^-X--Y");
    const int kinds[] = {KindNegate, KindParam, KindMinus, KindParam, KindMult,   KindNegate,
                         KindOpenParen, KindParam, KindMin, KindNegate, KindNumber,
                         KindCloseParen, KindPower, KindNegate, KindParam, KindMinus,
                         KindNegate, KindParam};
    ASSERT_EQ(tokens.size(), std::size(kinds));
    for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(tokens[i].kind, kinds[i]) << i;
}

// The trailing blank is skipped before the end is reported, and a further call from the same
// position must not run on past the text.
TEST(ExprNextToken, EndIsReturnedAgainAndAgain) {
    ExprText text = MakeText("u ");
    uint16_t position = 0;
    double value = 0.0;
    EXPECT_EQ(ExprNextToken(text, position, value), KindParam);
    EXPECT_EQ(ExprNextToken(text, position, value), KindEnd);
    EXPECT_EQ(ExprNextToken(text, position, value), KindEnd);
}

}  // namespace
