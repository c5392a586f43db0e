// Faults found by checking: the messages of the math functions and of the
// arithmetic, the unwinding they cause, and the division flag that does not unwind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "expr/expr.h"
#include "expr/expr_test_support.h"

namespace {

// Checks how a numeric fault ends an evaluation: MainJumpPoint is thrown, and a text stays pending
// until FpeTakeMessage hands it over once. The tests reach this through parsed expressions and by
// calling the signal handler, the math error routine and the value check directly. Pending text,
// division flag and parameter table are shared between tests, so the fixture sets the trap and
// empties the first two beforehand. TakeMessage turns a null message into "(none)" so that it can
// be compared as a string.
std::string TakeMessage() {
    const char* message = FpeTakeMessage();
    return message != nullptr ? message : "(none)";
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the trap a fault throws but leaves no text. The two reads after it serve only to
        // clear what is pending.
        FpeSetTrap();
        FpeTakeMessage();
        ExprEvalError();
    }
};

struct FaultCase {
    const char* source;
    double u;
    const char* message;
};

TEST_F(FaultTest, MathFunctionsUnwindWithTheirLibraryName) {
    // Faults come from magnitude as well as from domain: 10^300*u*10^300 would be 1e600, past the
    // largest double of about 1.8e308, and exp(-1000) faults for being too small. In the row
    // ending in *9 the product 9e308 overflows before the sum is formed.
    const FaultCase cases[] = {
        {"ln(u-2)", -1.0, "DOMAIN err, func. log"},
        {"log(u-2)", -1.0, "DOMAIN err, func. log10"},
        {"sqrt(u)", -1.0, "DOMAIN err, func. sqrt"},
        {"exp(1000*u)", -1.0, "U.F. err, func. exp"},
        {"exp(1000*u)", 1.0, "O.F. err, func. exp"},
        {"ln(u)", 0.0, "SING err, func. log"},
        {"log(u)", 0.0, "SING err, func. log10"},
        {"arcsin(u)", 2.0, "DOMAIN err, func. asin"},
        {"arccos(u)", -1.5, "DOMAIN err, func. acos"},
        {"u^-1", 0.0, "SING err, func. pow"},
        {"u^0.5", -8.0, "DOMAIN err, func. pow"},
        {"10^(400*u)", 1.0, "O.F. err, func. pow"},
        {"10^(400*u)", -1.0, "U.F. err, func. pow"},
        {"sin(10^17*u)", 1.0, "TLOSS err, func. sin"},
        {"cos(10^17*u)", -1.0, "TLOSS err, func. cos"},
        {"tan(10^17*u)", 1.0, "TLOSS err, func. tan"},
        {"sqr(10^200*u)", 1.0, "numeric overflow"},
        {"10^300*u*10^300", 1.0, "numeric overflow"},
        {"10^300/u", 1e-300, "numeric overflow"},
        {"10^300+10^308*u*9", 1.0, "numeric overflow"},
        {"10^300/(u-1)", 1.0, "numeric overflow"},  // the 1e10 substitute overflows
        {"ln(u)/sqrt(u)", -1.0, "DOMAIN err, func. sqrt"},  // the divisor comes first
    };
    for (const FaultCase& c : cases) {
        ExprTree* tree = Parse(c.source);
        ExprSetParam(c.u, ExprParamU);
        EXPECT_THROW(ExprEval(tree), MainJumpPoint) << c.source;
        EXPECT_EQ(TakeMessage(), c.message) << c.source;
        EXPECT_EQ(TakeMessage(), "(none)") << "taking clears the message";
        ExprFree(tree);
    }
    // Dividing by u-1 at u = 1 takes the zero-divisor path, so the flag is read here to leave it
    // clear.
    ExprEvalError();
}

TEST_F(FaultTest, ArgumentsAtTheEdgeOfTheDomainDoNotFault) {
    // These sit just inside the limits: exp(709) is about 8.2e307, still finite. The last two rows
    // divide by zero, which yields the substitutes 1e10 and 4 and raises the flag, not a fault.
    // The message column isn't used here.
    const FaultCase cases[] = {
        {"sqrt(-0)", 0.0, ""},       {"arcsin(u)", 1.0, ""},     {"arccos(u)", -1.0, ""},
        {"u^2", 0.0, ""},            {"u^0", 0.0, ""},           {"u^3", -2.0, ""},
        {"exp(-700)", 0.0, ""},      {"exp(709)", 0.0, ""},      {"sin(10^15*u)", 1.0, ""},
        {"ln(u)", 1e-300, ""},       {"1/u", 0.0, ""},           {"u%0", 4.0, ""},
    };
    for (const FaultCase& c : cases) {
        ExprTree* tree = Parse(c.source);
        ExprSetParam(c.u, ExprParamU);
        EXPECT_NO_THROW({
            const double value = ExprEval(tree);
            EXPECT_TRUE(std::isfinite(value)) << c.source;
        }) << c.source;
        EXPECT_EQ(TakeMessage(), "(none)") << c.source;
        ExprFree(tree);
    }
    ExprEvalError();
}

TEST_F(FaultTest, DivisionByZeroRaisesTheFlagAndNoFault) {
    ExprTree* tree = Parse("1/u");
    ExprSetParam(0.0, ExprParamU);
    EXPECT_EQ(ExprEval(tree), 1e10);
    EXPECT_EQ(ExprEvalError(), EvalErrDivByZero);
    EXPECT_EQ(FpeTakeMessage(), nullptr);
    ExprFree(tree);
}

TEST_F(FaultTest, SignalHandlerMessagesBySubCode) {
    const struct {
        int subCode;
        const char* message;
    } cases[] = {
        {FpeIntOverflow, "integer overflow"},    {FpeIntDivideByZero, "integer divide by zero"},
        {FpeInvalid, "invalid operation"},       {FpeDivideByZero, "division by zero"},
        {FpeNumericOverflow, "numeric overflow"}, {FpeNumericUnderflow, "numeric underflow"},
        {FpePrecisionLost, "precision lost"},    {FpeExplicit, "explicit signal"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(FpeSignalHandler(c.subCode), MainJumpPoint);
        EXPECT_EQ(TakeMessage(), c.message);
    }
}

TEST_F(FaultTest, AnUnknownSubCodeUnwindsAndKeepsThePendingMessage) {
    EXPECT_THROW(FpeSignalHandler(FpeInvalid), MainJumpPoint);
    // 130 has no text of its own, so the one from the call before stays pending.
    EXPECT_THROW(FpeSignalHandler(130), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "invalid operation");
    EXPECT_THROW(FpeSignalHandler(0), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "(none)");
}

TEST_F(FaultTest, MathErrorComposesItsMessageInThirtyTwoCharacters) {
    EXPECT_THROW(FpeMathError(FpeTotalLoss, "tan"), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "TLOSS err, func. tan");
    EXPECT_THROW(FpeMathError(9, "exp"), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "Undef. err, func. exp");
    EXPECT_THROW(FpeMathError(FpeDomain, "a_name_much_too_long_for_the_buffer"), MainJumpPoint);
    // The 32 characters include the terminator. The prefix takes 18 of the other 31, so 13 of the
    // name survive: a_name_much_t.
    EXPECT_EQ(TakeMessage(), std::string("DOMAIN err, func. a_name_much_too_long").substr(0, 31));
}

TEST_F(FaultTest, CheckPassesFiniteValuesAndUnwindsOnOthers) {
    EXPECT_EQ(FpeCheck(-2.5), -2.5);
    // The smallest subnormal passes unchanged: tiny values are no fault to this check.
    EXPECT_EQ(FpeCheck(std::numeric_limits<double>::denorm_min()),
              std::numeric_limits<double>::denorm_min());
    EXPECT_THROW(FpeCheck(std::nan("")), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "invalid operation");
    EXPECT_THROW(FpeCheck(-HUGE_VAL), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "numeric overflow");
}

TEST_F(FaultTest, ANonFiniteParameterNeverLeavesTheEvaluator) {
    ExprTree* tree = Parse("u*0");
    ExprSetParam(HUGE_VAL, ExprParamU);
    EXPECT_THROW(ExprEval(tree), MainJumpPoint);
    // Infinity times 0 is NaN, which would give "invalid operation". This text shows that u is
    // checked before the multiplication.
    EXPECT_EQ(TakeMessage(), "numeric overflow");
    // The infinity would otherwise stay in the shared table for later tests.
    ExprSetParam(0.0, ExprParamU);
    ExprFree(tree);
}

TEST_F(FaultTest, ASecondFaultIsCaughtLikeTheFirst) {
    ExprTree* first = Parse("ln(u)");
    ExprTree* second = Parse("sqrt(u)");
    ExprSetParam(-1.0, ExprParamU);
    EXPECT_THROW(ExprEval(first), MainJumpPoint);
    EXPECT_THROW(ExprEval(second), MainJumpPoint);
    EXPECT_EQ(TakeMessage(), "DOMAIN err, func. sqrt");  // the later fault's message
    ExprFree(first);
    ExprFree(second);
}

}  // namespace
