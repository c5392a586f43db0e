// Every row of the table of functions and operators through the whole engine:
// its name as typed read by the scanner into a node of its kind, the walk and
// the compiled program giving the same doubles along a line, the same point
// of fault with the expected message and the same division flag, and the
// printer writing the expected text back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "expr/steps.h"

namespace {

// What one row is checked with: a line along one letter with the other fixed,
// the point where the walk faults (or none) and the point it flags first.
struct RowCase {
    int kind;
    const char* printed;  // the tree printed back
    int along;            // the letter that varies along the line
    double fixed;         // the other letter's value
    std::vector<double> values;
    int faultAt;          // -1: no fault on the line
    const char* message;  // the fault's message
    int divByZeroAt;      // -1: no zero divisor on the line
};

constexpr int U = ExprParamU;
constexpr int V = ExprParamV;
constexpr int None = -1;

const std::vector<RowCase>& RowCases()
{
    static const std::vector<RowCase> cases = {
        {KindAbs, "abs(U)", U, 0.0, {-2.5, -0.0, 3.0}, None, "", None},
        {KindArcCos, "arccos(U)", U, 0.0, {-1.0, 0.25, 1.0, 1.5}, 3, "DOMAIN err, func. acos",
         None},
        {KindArcSin, "arcsin(U)", U, 0.0, {-1.0, 0.25, 1.0, -1.5}, 3, "DOMAIN err, func. asin",
         None},
        {KindArcTan, "arctan(U)", U, 0.0, {-1e300, 0.0, 7.0}, None, "", None},
        {KindCos, "cos(U)", U, 0.0, {0.0, 1.0, 1e15, 1e17}, 3, "TLOSS err, func. cos", None},
        {KindExp, "exp(U)", U, 0.0, {0.0, 700.0, -700.0, 710.0}, 3, "O.F. err, func. exp", None},
        {KindLn, "ln(U)", U, 0.0, {1.0, 0.5, 1e-300, 0.0}, 3, "SING err, func. log", None},
        {KindLog, "log(U)", U, 0.0, {1.0, 10.0, -1.0}, 2, "DOMAIN err, func. log10", None},
        {KindSin, "sin(U)", U, 0.0, {0.0, 3.0, -1e17}, 2, "TLOSS err, func. sin", None},
        {KindSqr, "sqr(U)", U, 0.0, {-3.0, 1e150, 1e200}, 2, "numeric overflow", None},
        {KindSqrt, "sqrt(U)", U, 0.0, {0.0, -0.0, 2.0, -1.0}, 3, "DOMAIN err, func. sqrt", None},
        {KindTan, "tan(U)", U, 0.0, {0.0, 1.0, 1e16}, 2, "TLOSS err, func. tan", None},
        {KindPlus, "(U+V)", U, 1e308, {1.0, -1e308, 1e308}, 2, "numeric overflow", None},
        {KindMinus, "(U-V)", U, -1e308, {1.0, 1e308}, 1, "numeric overflow", None},
        {KindMult, "U*V", U, 1e200, {2.0, -1e200}, 1, "numeric overflow", None},
        {KindDiv, "U/V", V, 3.0, {2.0, 0.0, -0.0, 1e-310}, 3, "numeric overflow", 1},
        {KindMod, "U%V", V, 7.0, {2.0, 0.5, -3.0, 65536.0}, None, "", 1},
        {KindMin, "U min V", V, 1.0, {0.0, 2.0, -0.0}, None, "", None},
        {KindMax, "U max V", V, 1.0, {0.0, 2.0, 1.0}, None, "", None},
        {KindPower, "U^V", V, -8.0, {2.0, 3.0, -1.0, 1.0 / 3.0}, 3, "DOMAIN err, func. pow", None},
        {KindNegate, "(-U)", U, 0.0, {1.0, -0.0, 5.0}, None, "", None},
    };
    return cases;
}

// The row's name as a user types it, with u and v as its operands.
std::string Typed(const ExprFunction& function)
{
    const std::string name = function.typed;
    switch (function.form) {
    case ExprForm::Function: return name + "(u)";
    case ExprForm::Negate: return name + "u";
    default: return "u " + name + " v";
    }
}

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class FunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FpeSetTrap();
        FpeTakeMessage();
        ExprEvalError();
    }
};

TEST_F(FunctionsTest, EveryRowParsesEvaluatesAlikeInBothEvaluatorsAndPrintsBack)
{
    for (const ExprFunction& function : ExprFunctions) {
        const RowCase* found = nullptr;
        for (const RowCase& c : RowCases())
            if (c.kind == function.kind)
                found = &c;
        ASSERT_NE(found, nullptr) << "no case for the row " << function.typed;
        const RowCase& c = *found;
        const std::string source = Typed(function);

        ExprText text{};
        std::strncpy(text.data(), source.c_str(), text.size() - 1);
        ExprTree* tree = ExprParse(text);
        ASSERT_NE(tree, nullptr) << source << " error " << ExprParseError();
        EXPECT_EQ(tree->Kind, function.kind) << source;
        ExprText printed{};
        EXPECT_TRUE(ExprPrint(tree, printed));
        EXPECT_STREQ(printed.data(), c.printed) << source;

        const int count = static_cast<int>(c.values.size());
        const int fixedLetter = c.along == U ? V : U;
        ExprParams params{};
        params[static_cast<size_t>(fixedLetter)] = c.fixed;
        ExprProgram program;
        const ExprTree* trees[] = {tree};
        ASSERT_TRUE(program.Compile(trees)) << source;
        const ExprLineResult line = program.EvalLine(params, c.along, c.values);
        const std::span<const double> compiled = program.Values(0);

        int walkFault = count;
        int walkFlag = count;
        std::string message;
        for (int i = 0; i < count; ++i) {
            ExprSetParam(c.fixed, fixedLetter);
            ExprSetParam(c.values[static_cast<size_t>(i)], c.along);
            try {
                const double value = ExprEval(tree);
                EXPECT_EQ(Bits(value), Bits(compiled[static_cast<size_t>(i)]))
                    << source << " at " << c.values[static_cast<size_t>(i)] << ": walk " << value
                    << ", compiled " << compiled[static_cast<size_t>(i)];
            } catch (const MainJumpPoint&) {
                const char* taken = FpeTakeMessage();
                message = taken != nullptr ? taken : "(none)";
                walkFault = i;
            }
            if (ExprEvalError() == EvalErrDivByZero && walkFlag == count)
                walkFlag = i;
            if (walkFault < count)
                break;
        }
        EXPECT_EQ(walkFault, c.faultAt == None ? count : c.faultAt) << source;
        EXPECT_EQ(line.FaultAt, walkFault) << source;
        EXPECT_EQ(message, c.faultAt == None ? "" : c.message) << source;
        EXPECT_EQ(walkFlag, c.divByZeroAt == None ? count : c.divByZeroAt) << source;
        EXPECT_EQ(line.DivByZeroAt, walkFlag) << source;
        ExprFree(tree);
    }
}

}  // namespace
