// The printer: the nesting rule for parentheses, "%lg" numbers, and the cut of
// a text that would not fit the 1023 characters of the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr/expr.h"
#include "expr/steps.h"

namespace {

// Parses source and returns its printed form. ExprParse gets a local copy because it changes the
// text it is given.
std::string PrintOf(const char* source) {
    ExprText text{};
    std::strncpy(text.data(), source, text.size() - 1);
    ExprTree* tree = ExprParse(text);
    // The streamed values are evaluated only if the check fails, so a successful parse does not
    // touch the error code here. The check does not stop the function: a null tree goes on to the
    // printer and comes back as an empty string.
    EXPECT_NE(tree, nullptr) << source << " error " << ExprParseError();
    ExprText out{};
    out.fill('#');  // the printer empties the buffer first
    ExprPrint(tree, out);
    ExprFree(tree);
    return out.data();
}

struct PrintCase {
    const char* source;
    const char* printed;
};

TEST(ExprPrint, PlacesParenthesesByTheNestingRule) {
    // Sums, differences and negations bring their own parentheses wherever they stand. Other
    // binary operators get them when the operator around them binds as tightly or tighter: "u*v^2"
    // needs none, while "u^v^2" prints as (U^V)^2. A function adds its own pair, which is why a
    // sum inside sin shows two.
    const PrintCase cases[] = {
        {"u+v", "(U+V)"},
        {"u*v", "U*V"},
        {"u*v+1", "(U*V+1)"},
        {"(u+v)*w", "(U+V)*W"},
        {"u/(v*w)", "U/(V*W)"},
        {"u-(v-w)", "(U-(V-W))"},
        {"sin(u+v)", "sin((U+V))"},
        {"sin(u)", "sin(U)"},
        {"ARCTAN(U)", "arctan(U)"},
        {"-u", "(-U)"},
        {"-u^2", "(-U)^2"},
        {"2^-u", "2^(-U)"},
        {"u^v^2", "(U^V)^2"},
        {"u^(v^2)", "U^(V^2)"},
        {"u*v^2", "U*V^2"},
        {"(u*v)^2", "(U*V)^2"},
        {"u min v", "U min V"},
        {"(u min v)*2", "(U min V)*2"},
        {"u max v/2", "(U max V)/2"},
        {"u%v%w", "(U%V)%W"},
        // A negated product or power keeps its parentheses, so that the text
        // reads back as the same expression.
        {"-(u*v)", "(-(U*V))"},
        {"-(u^2)", "(-(U^2))"},
        {"-(u min v)", "(-(U min V))"},
        {"-(u+v)", "(-(U+V))"},
        {"-sin(u)", "(-sin(U))"},
        {"abs(u)^sqr(v)", "abs(U)^sqr(V)"},
        {"arccos(u)*arcsin(v)", "arccos(U)*arcsin(V)"},
        {"exp(ln(log(sqrt(tan(cos(u))))))", "exp(ln(log(sqrt(tan(cos(U))))))"},
        {"3.14159265", "3.14159"},
        {"0.5", "0.5"},
        {"2.0", "2"},
        {"1000000", "1e+06"},
        {"0.00001", "1e-05"},
    };
    for (const PrintCase& c : cases) EXPECT_EQ(PrintOf(c.source), c.printed) << c.source;
}

TEST(ExprPrint, ANegativeNumberNodePrintsWithItsSign) {
    // Only the simplifier builds these; the parser reads the text back alike.
    ExprTree* exponent = new ExprTree{nullptr, nullptr, KindNumber, -0.5};
    ExprTree* base = new ExprTree{nullptr, nullptr, KindParam, 20.0};
    // The first child is the operand printed after the ^ and the second the one before it, so
    // swapping them would print -0.5^U.
    ExprTree* power = new ExprTree{exponent, base, KindPower, 0.0};
    ExprText out{};
    ExprPrint(power, out);
    EXPECT_STREQ(out.data(), "U^-0.5");
    ExprTree* again = ExprParse(out);
    ASSERT_NE(again, nullptr);
    ExprSetParam(4.0, ExprParamU);
    // 4^-0.5 is 1/sqrt(4) = 0.5. The parser reads the sign as belonging to the exponent, so the
    // text keeps its value.
    EXPECT_EQ(ExprEval(again), 0.5);
    ExprFree(again);
    // Releases the hand-built nodes through their root; exponent and base must not be freed again.
    ExprFree(power);
}

// The '#' filling shows that the printer itself writes the terminator, even when there is nothing
// to print.
TEST(ExprPrint, AnEmptyTreePrintsNothing) {
    ExprText out{};
    out.fill('#');
    ExprPrint(nullptr, out);
    EXPECT_STREQ(out.data(), "");
}

TEST(ExprPrint, CutsATextThatWouldPassTheBufferAt1023Characters) {
    // 400 terms: every sum gets its own pair of parentheses, about 1600 characters.
    std::string source = "u";
    std::string expected = "U";
    // Builds the uncut text alongside the source: U, then (U+U), then ((U+U)+U). Each step adds
    // two characters to the source and four to the print, so the source ends at 799 characters and
    // fits, while the print would need 1597.
    for (int i = 1; i < 400; ++i) {
        source += "+u";
        expected = "(" + expected + "+U)";
    }
    ExprText text{};
    std::strncpy(text.data(), source.c_str(), text.size() - 1);
    ExprTree* tree = ExprParse(text);
    ASSERT_NE(tree, nullptr);
    ExprText out{};
    EXPECT_FALSE(ExprPrint(tree, out));
    ExprFree(tree);
    EXPECT_EQ(std::strlen(out.data()), 1023u);
    EXPECT_EQ(out[1023], '\0');
    // The result must be an exact prefix. A printer that dropped a piece that did not fit but
    // still appended a shorter one later would fail here.
    EXPECT_EQ(std::string(out.data()), expected.substr(0, 1023));
}

TEST(ExprPrint, SaysWhetherTheWholeTextFitted) {
    // 254 sums of single letters print as 254 * 4 + 1 = 1017 characters; 255 as 1021.
    for (int terms : {255, 256, 257}) {
        std::string source = "u";
        for (int i = 1; i < terms; ++i) source += "+u";
        ExprText text{};
        std::strncpy(text.data(), source.c_str(), text.size() - 1);
        ExprTree* tree = ExprParse(text);
        ASSERT_NE(tree, nullptr);
        ExprText out{};
        const bool fitted = ExprPrint(tree, out);
        ExprFree(tree);
        // The lengths are 1017, 1021 and 1025 for 255, 256 and 257 terms, so the first two fit and
        // the last does not.
        EXPECT_EQ(fitted, (terms - 1) * 4 + 1 <= 1023) << terms;
    }
}

// Guards against parentheses lost in print. With u = 3, "-(u^2)" is -9, but without its
// parentheses it would read back as (-3)^2 = 9.
TEST(ExprPrint, PrintedTextReadsBackToTheSameValue) {
    const char* sources[] = {"-(u^2)", "-(u min v)", "-(u max v)*2", "-(u%v)", "u-(v-w)",
                             "2^-u^v", "-u^2", "(u*v)^(u/v)", "sin(-(u+v))^-2"};
    ExprSetParam(3.0, ExprParamU);
    ExprSetParam(2.0, ExprParamV);
    // Index 22 is W, counted from A = 0.
    ExprSetParam(1.5, 22);
    for (const char* source : sources) {
        ExprText text{};
        std::strncpy(text.data(), source, text.size() - 1);
        ExprTree* tree = ExprParse(text);
        ASSERT_NE(tree, nullptr) << source;
        ExprText printed{};
        ExprPrint(tree, printed);
        // Parsing puts printed in upper case, so the failure message below shows SIN where the
        // printer wrote sin.
        ExprTree* again = ExprParse(printed);
        ASSERT_NE(again, nullptr) << source;
        // Exact equality is fair for doubles here, because the same tree shape repeats the same
        // operations on the same values.
        EXPECT_EQ(ExprEval(again), ExprEval(tree)) << source << " printed " << printed.data();
        ExprFree(again);
        ExprFree(tree);
    }
    // Parameter values outlast the test, so W is set back to 0 for whatever runs later on this
    // thread.
    ExprSetParam(0.0, 22);
}

// Unlike ExprPrint, this call keeps what the buffer already holds and adds to its end. The level
// stands for the surrounding operator: at 2 the product needs parentheses, at 0 it needs none.
TEST(ExprPrintNode, AppendsAtTheGivenLevel) {
    ExprText text{};
    std::strncpy(text.data(), "u*v", text.size() - 1);
    ExprTree* product = ExprParse(text);
    ASSERT_NE(product, nullptr);
    ExprText out{};
    std::strcpy(out.data(), "2^");
    ExprPrintNode(product, 2, out);
    EXPECT_STREQ(out.data(), "2^(U*V)");
    ExprPrintNode(product, 0, out);
    EXPECT_STREQ(out.data(), "2^(U*V)U*V");
    // A null node adds nothing and leaves the earlier text as it was.
    ExprPrintNode(nullptr, 0, out);
    EXPECT_STREQ(out.data(), "2^(U*V)U*V");
    ExprFree(product);
}

}  // namespace
