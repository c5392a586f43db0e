// Evaluation and the tree utilities: the substitutes and flag of "/" and "%",
// the 16-bit remainder, abs, min and max, the parameter table, copy, release
// and the parameter test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "expr/expr.h"
#include "expr/steps.h"
#include "expr/expr_test_support.h"

namespace {

// Checks what evaluating a parsed expression returns and what the tree helpers do with whole
// trees, hand-built nodes and null. Most tests parse a source text, set letters in the shared
// parameter table and evaluate; where a zero divisor matters they then read the division flag,
// which reading also clears. The table and the flag outlive a tree, so the fixture drops a stale
// flag before its tests. Each parsed or copied tree is freed by the test that made it.
struct EvalCase {
    const char* source;
    double u;
    double expected;
    int flag;  // the evaluation flag afterwards
};

class ExprEvalTest : public ::testing::Test {
protected:
    void SetUp() override {
        FpeSetTrap();
        ExprEvalError();
    }
};

TEST_F(ExprEvalTest, GivesTheValuesAndSubstitutesOfTheTable) {
    // "%" works on operands cut to 16-bit integers: 7.9%2.5 is 7%2 = 1, and 65537 wraps to 1, so
    // 65537%3 is 1 and not 2. A divisor that becomes 0 this way, such as 0.5 or 65536, gives back
    // the left operand uncut and raises the flag. u/0 gives u times 1e10. 2^3^2 is 64 because ^
    // groups from the left, and -u^2 is 9 because the minus binds tighter.
    const EvalCase cases[] = {
        {"u/0", 3.0, 3e10, 1},
        {"0/0", 0.0, 0.0, 1},
        {"u/4", 3.0, 0.75, 0},
        {"7.9%2.5", 0.0, 1.0, 0},
        {"-7.5%2", 0.0, -1.0, 0},
        {"5%0.5", 0.0, 5.0, 1},
        {"65537%3", 0.0, 1.0, 0},
        {"65536%2", 0.0, 0.0, 0},
        {"2%65536", 0.0, 2.0, 1},
        {"(-65537)%3", 0.0, -1.0, 0},
        {"(-32768)%(-1)", 0.0, 0.0, 0},
        {"32768%(-1)", 0.0, 0.0, 0},
        {"10^300%7", 0.0, 0.0, 0},
        {"u%(10^300)", 5.5, 5.5, 1},
        {"abs(-2)", 0.0, 2.0, 0},
        {"abs(u)", 2.5, 2.5, 0},
        {"sqr(u)", -3.0, 9.0, 0},
        {"u-u-u", 1.0, -1.0, 0},
        {"u min 2", 1.0, 1.0, 0},
        {"u max 2", 1.0, 2.0, 0},
        {"2^3^2", 0.0, 64.0, 0},
        {"(-2)^3", 0.0, -8.0, 0},
        {"-u^2", 3.0, 9.0, 0},
        {"2^-u", 1.0, 0.5, 0},
        {"exp(ln(u))", 1.0, 1.0, 0},
        {"log(1000)", 0.0, 3.0, 0},
        {"arctan(1)*4", 0.0, M_PI, 0},
        {"arccos(-1)", 0.0, M_PI, 0},
        {"arcsin(1)*2", 0.0, M_PI, 0},
        {"sqrt(u)", 2.25, 1.5, 0},
        {"sin(u)^2+cos(u)^2", 0.7, 1.0, 0},
        {"tan(u)", 0.0, 0.0, 0},
    };
    for (const EvalCase& c : cases) {
        ExprTree* tree = Parse(c.source);
        ExprSetParam(c.u, ExprParamU);
        // The tolerance is relative, so a row expecting 0 must match exactly.
        EXPECT_NEAR(ExprEval(tree), c.expected, 1e-12 * std::fabs(c.expected)) << c.source;
        // Reading clears the flag, so one row's zero divisor can't show up in the next.
        EXPECT_EQ(ExprEvalError(), c.flag) << c.source;
        ExprFree(tree);
    }
}

TEST_F(ExprEvalTest, FlagIsReadAndClearedAndNotResetByEvaluation) {
    ExprTree* zero = Parse("1/0");
    ExprTree* plain = Parse("1/2");
    ExprEval(zero);
    ExprEval(plain);  // does not clear the flag
    EXPECT_EQ(ExprEvalError(), EvalErrDivByZero);
    EXPECT_EQ(ExprEvalError(), 0);
    ExprFree(zero);
    ExprFree(plain);
}

TEST_F(ExprEvalTest, AbsOfZeroIsNegativeZero) {
    ExprTree* tree = Parse("abs(0)");
    const double value = ExprEval(tree);
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
    ExprFree(tree);
}

TEST_F(ExprEvalTest, MinTakesTheLeftAndMaxTheRightOperandWhenEqual) {
    // 0 and -0 compare equal; the sign shows which operand was taken.
    ExprTree* min = Parse("0 min -0");
    ExprTree* max = Parse("0 max -0");
    EXPECT_FALSE(std::signbit(ExprEval(min)));
    EXPECT_TRUE(std::signbit(ExprEval(max)));
    ExprFree(min);
    ExprFree(max);
}

TEST_F(ExprEvalTest, ParametersComeFromTheTable) {
    ExprTree* w = Parse("w");
    ExprTree* uv = Parse("u*10+v");
    EXPECT_EQ(ExprEval(w), 0.0);  // never set
    ExprSetParam(2.0, ExprParamU);
    ExprSetParam(3.0, ExprParamV);
    EXPECT_EQ(ExprEval(uv), 23.0);
    ExprSetParam(7.0, 22);
    EXPECT_EQ(ExprEval(w), 7.0);
    // Indices outside A..Z change nothing (and must not write anywhere).
    ExprSetParam(99.0, 26);
    ExprSetParam(99.0, -1);
    EXPECT_EQ(ExprEval(uv), 23.0);
    EXPECT_EQ(ExprEval(w), 7.0);
    // The table outlives this test, and the check above that w starts at 0 would fail on a
    // repeated run in the same process.
    ExprSetParam(0.0, 22);
    ExprFree(w);
    ExprFree(uv);
}

TEST_F(ExprEvalTest, KindsOutsideTheTableEvaluateToZero) {
    // The node's 5.0 is ignored for this kind. It lives on the stack and must not go to ExprFree.
    ExprTree odd{nullptr, nullptr, KindOpenParen, 5.0};
    EXPECT_EQ(ExprEval(&odd), 0.0);
}

TEST(ExprCopy, MakesAnIndependentTreeOfTheSameValue) {
    FpeSetTrap();
    ExprTree* tree = Parse("sin(u)*(v-2)^2/abs(-u) max ln(v)%3");
    ExprTree* copy = ExprCopy(tree);
    ASSERT_NE(copy, nullptr);
    ExprSetParam(0.3, ExprParamU);
    ExprSetParam(1.7, ExprParamV);
    const double value = ExprEval(tree);
    ExprText before{}, after{};
    ExprPrint(tree, before);
    // The original goes first, so a node shared with the copy would be read after its release
    // below.
    ExprFree(tree);
    EXPECT_EQ(ExprEval(copy), value);
    ExprPrint(copy, after);
    EXPECT_STREQ(before.data(), after.data());
    ExprFree(copy);
    EXPECT_EQ(ExprCopy(nullptr), nullptr);
    ExprFree(nullptr);
}

TEST(ExprCopy, DropsAFunctionsStrayLeftLinkAndNonTreeKinds) {
    ExprTree operand{nullptr, nullptr, KindParam, 20.0};
    ExprTree stray{nullptr, nullptr, KindNumber, 1.0};
    // The first link is Right and the second Left. sin takes its operand from Right, so the copy
    // leaves Left null.
    ExprTree function{&operand, &stray, KindSin, 0.0};
    ExprTree* copy = ExprCopy(&function);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Left, nullptr);
    ASSERT_NE(copy->Right, nullptr);
    EXPECT_EQ(copy->Right->Value, 20.0);
    ExprFree(copy);
    ExprTree start{nullptr, nullptr, KindStart, 0.0};
    EXPECT_EQ(ExprCopy(&start), nullptr);
}

TEST(ExprHasParam, FindsTheLetterOrAnyLetter) {
    ExprTree* tree = Parse("sin(u)+2*-w");
    EXPECT_NE(ExprHasParam(tree, ExprParamU), 0);
    EXPECT_NE(ExprHasParam(tree, 22), 0);
    EXPECT_EQ(ExprHasParam(tree, ExprParamV), 0);
    // An index of -1 asks for any letter at all.
    EXPECT_NE(ExprHasParam(tree, -1), 0);
    ExprTree* constant = Parse("sqrt(2)+3*4");
    EXPECT_EQ(ExprHasParam(constant, -1), 0);
    EXPECT_EQ(ExprHasParam(nullptr, -1), 0);
    ExprFree(tree);
    ExprFree(constant);
}

}  // namespace
