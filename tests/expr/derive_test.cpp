// Differentiation and simplification: the printed derivatives of the typical
// cases, every rule checked against a difference quotient, the single rules of
// a simplification pass, the error codes, and structural equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "expr/expr.h"
#include "expr/steps.h"
#include "expr/expr_test_support.h"

namespace {

std::string Print(const ExprTree* tree) {
    ExprText out{};
    ExprPrint(tree, out);
    return out.data();
}

// The printed derivative, or "error" and its derive error code.
std::string DerivativeOf(const char* source, int index) {
    ExprTree* tree = Parse(source);
    ExprTree* derivative = ExprDerive(tree, index);
    const int error = ExprDeriveError();
    ExprFree(tree);
    if (derivative == nullptr) return "error " + std::to_string(error);
    EXPECT_EQ(error, 0) << source;
    const std::string text = Print(derivative);
    ExprFree(derivative);
    return text;
}

class DeriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        FpeSetTrap();
        FpeTakeMessage();
        ExprEvalError();
        ExprDeriveError();
    }
};

struct DeriveCase {
    const char* source;
    int index;
    const char* derivative;  // printed
};

// The derive error code of the derivative of source; 0 when there is one.
int DeriveErrorOf(const char* source, int index) {
    ExprTree* tree = Parse(source);
    ExprTree* derivative = ExprDerive(tree, index);
    const int error = ExprDeriveError();
    ExprFree(derivative);
    ExprFree(tree);
    return error;
}

struct DeriveErrorCase {
    const char* source;
    int index;
    DeriveErr error;
};

TEST_F(DeriveTest, GivesTheSimplifiedDerivatives) {
    const DeriveCase cases[] = {
        {"u^3", ExprParamU, "U^2*3"},
        {"sin(u)", ExprParamU, "cos(U)"},
        {"u*v", ExprParamU, "V"},
        {"u*v", ExprParamV, "U"},
        {"v", ExprParamU, "0"},
        {"5", ExprParamU, "0"},
        {"u+u", ExprParamU, "2"},
        {"u*u", ExprParamU, "U*2"},
        {"ln(u)", ExprParamU, "1/U"},
        {"log(u)", ExprParamU, "(1/U)*0.434294"},
        {"exp(2*u)", ExprParamU, "exp(2*U)*2"},
        {"sqrt(u)", ExprParamU, "U^-0.5*0.5"},
        {"u-v", ExprParamV, "-1"},
        {"-u", ExprParamU, "-1"},
        {"sqr(u)", ExprParamU, "2*U"},
        {"cos(u)", ExprParamU, "(-sin(U))"},
        // Nothing changes any more after the first passes; only the ten passes
        // that follow rotate the constants together and fold them.
        {"exp(2*u)*3", ExprParamU, "6*exp(2*U)"},
        {"(2*u)*(3*u)", ExprParamU, "12*U"},
    };
    for (const DeriveCase& c : cases) {
        EXPECT_EQ(DerivativeOf(c.source, c.index), c.derivative) << c.source;
    }
}

TEST_F(DeriveTest, TheLogarithmsFactorIsLog10OfE) {
    ExprTree* tree = Parse("log(u)");
    ExprTree* derivative = ExprDerive(tree, ExprParamU);
    ASSERT_NE(derivative, nullptr);
    ASSERT_EQ(derivative->Kind, KindMult);
    ASSERT_EQ(derivative->Right->Kind, KindNumber);
    EXPECT_EQ(derivative->Right->Value, std::log10(std::exp(1.0)));
    EXPECT_NEAR(derivative->Right->Value, 0.4342944819, 1e-10);
    ExprFree(derivative);
    ExprFree(tree);
}

// Every rule of the table, checked against a central difference quotient at a
// few points inside the domain of each expression.
TEST_F(DeriveTest, EveryRuleMatchesTheDifferenceQuotient) {
    const char* sources[] = {
        "u+v*u",          "u-3*u",         "u*sin(u)",      "u/(1+sqr(u))",   "(u+2)^3",
        "(u+3)^0.5",         "-(u*u)",        "arccos(u/2)",   "arcsin(u/2)",    "arctan(3*u)",
        "cos(u*u)",       "exp(u/3)",      "ln(u+2)",       "log(u+2)",       "sin(2*u)",
        "sqr(sin(u))",    "sqrt(u+2)",     "tan(u/2)",      "u*v+v/u",        "exp(u)*ln(u+3)/(u+4)",
    };
    const double points[] = {-0.7, 0.3, 1.1};
    const double h = 1e-6;
    ExprSetParam(0.6, ExprParamV);
    for (const char* source : sources) {
        ExprTree* tree = Parse(source);
        ExprTree* derivative = ExprDerive(tree, ExprParamU);
        ASSERT_NE(derivative, nullptr) << source;
        for (double u : points) {
            ExprSetParam(u + h, ExprParamU);
            const double above = ExprEval(tree);
            ExprSetParam(u - h, ExprParamU);
            const double below = ExprEval(tree);
            ExprSetParam(u, ExprParamU);
            const double slope = ExprEval(derivative);
            EXPECT_NEAR(slope, (above - below) / (2 * h), 1e-5 * (1 + std::fabs(slope)))
                << source << " at u = " << u << ", derivative " << Print(derivative);
        }
        ExprFree(derivative);
        ExprFree(tree);
    }
    EXPECT_EQ(ExprEvalError(), 0);
}

TEST_F(DeriveTest, NodesWithoutARuleGiveTheirErrorCode) {
    const DeriveErrorCase cases[] = {
        {"u^v", ExprParamU, DeriveErrPower},
        {"abs(u)", ExprParamU, DeriveErrAbs},
        {"u min v", ExprParamU, DeriveErrMin},
        {"u max v", ExprParamU, DeriveErrMax},
        {"u%2", ExprParamU, DeriveErrMod},
        {"2^u", ExprParamV, DeriveErrPower},  // whatever the parameter
        {"u^-2", ExprParamU, DeriveErrPower},  // -2 is a unary minus, not a number node
        {"abs(u)+u%2", ExprParamU, DeriveErrMod},  // the last one met names the error
        {"sin(u%2)*abs(u)", ExprParamU, DeriveErrAbs},
    };
    for (const DeriveErrorCase& c : cases) {
        EXPECT_EQ(DeriveErrorOf(c.source, c.index), c.error) << c.source;
    }
    // After a failure the next derivative succeeds and the code is clear.
    EXPECT_EQ(DerivativeOf("u^2", ExprParamU), "U*2");
    EXPECT_EQ(ExprDeriveError(), 0);
}

TEST_F(DeriveTest, TheErrorCodeIsReadAndCleared) {
    ExprTree* tree = Parse("abs(u)");
    EXPECT_EQ(ExprDerive(tree, ExprParamU), nullptr);
    EXPECT_EQ(ExprDeriveError(), DeriveErrAbs);
    EXPECT_EQ(ExprDeriveError(), 0);
    ExprFree(tree);
}

TEST_F(DeriveTest, AMathFaultInConstantFoldingUnwindsWithoutLeaks) {
    ExprTree* tree = Parse("u*ln(0-1)+arcsin(2)*v");
    EXPECT_THROW(ExprDerive(tree, ExprParamU), MainJumpPoint);
    const char* message = FpeTakeMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message).substr(0, 17), "DOMAIN err, func.");
    ExprFree(tree);  // the sanitizer's leak check sees every node released
}

TEST_F(DeriveTest, ConstantFoldingDivisionByZeroSetsTheFlag) {
    EXPECT_EQ(DerivativeOf("u*(1/0)", ExprParamU), "1e+10");
    EXPECT_EQ(ExprEvalError(), EvalErrDivByZero);
}

struct SimplifyCase {
    const char* source;
    const char* result;  // after one pass
    bool changed;
};

TEST_F(DeriveTest, OnePassAppliesTheFirstMatchingRule) {
    const SimplifyCase cases[] = {
        {"u+0", "U", true},          {"0+u", "U", true},        {"u+u", "U*2", true},
        {"u+-v", "(U-V)", true},     {"-u+v", "(V-U)", true},   {"u-0", "U", true},
        {"0-u", "(-U)", true},       {"u-u", "0", true},        {"u--v", "(U+V)", true},
        {"u*1", "U", true},          {"u*0", "0", true},        {"1*u", "U", true},
        {"0*u", "0", true},          {"u*u", "sqr(U)", true},   {"u/1", "U", true},
        {"0/u", "0", true},          {"u/u", "1", true},        {"u^0", "1", true},
        {"u^1", "U", true},          {"--u", "U", true},        {"2*3+u", "(6+U)", true},
        {"sin(u)", "sin(U)", false}, {"u%2", "U%2", false},     {"u-v", "(U-V)", false},
        {"u/v", "U/V", false},       {"u^2", "U^2", false},
        // The rotations re-order chains without counting as a change.
        {"u+(v+w)", "(W+(U+V))", false},
        {"(u+v)+w", "((V+W)+U)", false},
        {"u*(v*w)", "W*(U*V)", false},
        // The second rotation looks at the left operand the first one put there.
        {"u+(v+(w+x))", "((V+(X+U))+W)", false},
        // The product of equal operands is built from the right one.
        {"v*u+u*v", "(U*V)*2", true},
    };
    for (const SimplifyCase& c : cases) {
        ExprTree* tree = Parse(c.source);
        bool changed = false;
        ExprTree* simplified = ExprSimplify(tree, &changed);
        EXPECT_EQ(Print(simplified), c.result) << c.source;
        EXPECT_EQ(changed, c.changed) << c.source;
        ExprFree(simplified);
        ExprFree(tree);
    }
}

TEST_F(DeriveTest, SimplifyNeverClearsTheChangedFlag) {
    ExprTree* tree = Parse("sin(u)");
    bool changed = true;
    ExprTree* simplified = ExprSimplify(tree, &changed);
    EXPECT_TRUE(changed);
    ExprFree(simplified);
    ExprFree(tree);
}

TEST(ExprSame, ComparesStructureWithCommutativeOperators) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"u+v", "v+u", true},         {"u-v", "v-u", false},     {"1", "1.0", true},
        {"u*v", "v*u", true},         {"u min v", "v min u", true}, {"u max v", "v max u", true},
        {"u/v", "v/u", false},        {"u^v", "v^u", false},     {"u%v", "v%u", false},
        {"sin(u)", "sin(u)", true},   {"sin(u)", "cos(u)", false}, {"-u", "-u", true},
        {"-u", "-v", false},          {"u", "v", false},         {"u+v", "u*v", false},
        {"(u+v)*w", "w*(v+u)", true}, {"2", "u", false},
    };
    for (const auto& c : cases) {
        ExprTree* a = Parse(c.a);
        ExprTree* b = Parse(c.b);
        EXPECT_EQ(ExprSame(a, b), c.same) << c.a << " vs " << c.b;
        ExprFree(a);
        ExprFree(b);
    }
}

}  // namespace
