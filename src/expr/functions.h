// The functions and operators of the expression language, one row each: the
// name the scanner reads, how the node binds and is written back, how both
// evaluators compute it and when it faults. The scanner (parse.cpp), the walk
// (eval.cpp), the compiled evaluator (compile.cpp) and the printer (print.cpp)
// read the rows; a new function is a kind and a row here and its rule in
// derive.cpp. Internal to the engine: other modules see trees only through
// expr.h.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "expr/expr.h"

// The kinds of the functions and operators, and the parser's own token kinds
// (the leaves' kinds are in expr.h); the codes of a node and of a token.
enum ExprKind : int16_t {
    KindAbs = 10,
    KindArcCos = 11,
    KindArcSin = 12,
    KindArcTan = 13,
    KindCos = 14,
    KindExp = 15,
    KindLn = 16,
    KindLog = 17,
    KindSin = 18,
    KindSqr = 19,
    KindSqrt = 20,
    KindTan = 21,
    KindPlus = 30,
    KindMinus = 31,
    KindMult = 32,
    KindDiv = 33,
    KindMod = 34,
    KindPower = 35,
    KindNegate = 36,
    KindMin = 37,
    KindMax = 38,
    KindOpenParen = 40,
    KindCloseParen = 41,
    KindStart = 60,
    KindEnd = 61,
};

// How a row is written and how tightly it binds: a function's name and its
// operand in parentheses; the binary operators of the three strengths,
// loosest first; the unary minus in front of its operand. The parser's
// precedences and the printer's parentheses go by the form.
enum class ExprForm : uint8_t { Function, Sum, Product, Power, Negate };

// What a row's right operand is to it: no divisor, a divisor taken as it
// is, or one taken as a 16-bit integer (zero when its truncation is).
enum class ExprDivisor : uint8_t { None, Double, Integer16 };

// A fault of a row: its FpeMathType, and the test on the operands a, b and the
// raw result r (computed first; without traps a bad result is only a value).
struct ExprFault {
    int type;  // an FpeMathType; 0 ends the list
    bool (*applies)(double a, double b, double r);
};

// One function or operator. Its operands are a (the only one, or the left)
// and b (the right one; 0 for a single operand).
struct ExprFunction {
    int16_t kind;          // an ExprKind
    const char* typed;     // the name the scanner reads, in any case: "sin", "min", "+"
    const char* printed;   // the name the printer writes: "sin", " min ", "+"
    ExprForm form;
    double (*compute)(double a, double b);
    // The name the fault messages give (the C library's, not the language's),
    // and the faults, tested in this order on the raw result.
    const char* library;
    std::array<ExprFault, 4> faults;
    // Whether b is a divisor, and how it is taken: a divisor is evaluated
    // before a, and where it is zero the evaluation raises EvalErrDivByZero
    // (compute gives a substitute).
    ExprDivisor divisor;
    // Whether the result goes through FpeCheck; false where finite operands
    // always give a finite result.
    bool checked;
};

// Beyond 2^53 neighbouring doubles lie 2 or more apart, a third of a period: the
// argument no longer says which angle is meant, so the result is meaningless.
inline constexpr double ExprTrigLossLimit = 9007199254740992.0;

// A division by a zero divisor gives the dividend times this factor, large
// enough to put the point far off the screen, and raises EvalErrDivByZero.
inline constexpr double ExprDivByZeroFactor = 10000000000.0;

// ---------------------------------------------------------------- fault tests

namespace exprfault {

constexpr bool OutsideUnit(double a, double, double) { return a < -1.0 || a > 1.0; }
constexpr bool Negative(double a, double, double) { return a < 0.0; }
constexpr bool Zero(double a, double, double) { return a == 0.0; }
constexpr bool HugeAngle(double a, double, double) {
    return a > ExprTrigLossLimit || a < -ExprTrigLossLimit;
}
constexpr bool Infinite(double, double, double r) { return r == HUGE_VAL || r == -HUGE_VAL; }
// Underflow: a result that is not exactly zero has fallen below the least normal
// double (it lost precision or became 0).
constexpr bool ExpUnderflow(double, double, double r) { return r < DBL_MIN; }
constexpr bool PowSingular(double a, double b, double) { return a == 0.0 && b < 0.0; }
inline bool PowDomain(double a, double b, double) { return a < 0.0 && std::trunc(b) != b; }
inline bool PowUnderflow(double a, double, double r) {
    return a != 0.0 && std::fabs(r) < DBL_MIN;  // only a zero base gives an exact 0
}

inline double Remainder16(double a, double b) {
    const int divisor = ExprTruncate16(b);
    if (divisor == 0) return a * 1.0;
    // In int the 16-bit operands cannot overflow: -32768 % -1 is plainly 0.
    return static_cast<double>(ExprTruncate16(a) % divisor);
}

}  // namespace exprfault

// ---------------------------------------------------------------- the rows

//  row     faults (argument that fails)                  type
//  arccos  a < -1 or a > 1                               DOMAIN
//  arcsin  a < -1 or a > 1                               DOMAIN
//  cos     |a| > 2^53                                    TLOSS
//  exp     a > ~709.78 (result infinite)                 O.F.
//          a < ~-708.40 (result below DBL_MIN)           U.F.   exp(-1000) is U.F.
//  ln      a = 0                                         SING
//          a < 0                                         DOMAIN
//  log     a = 0                                         SING
//          a < 0                                         DOMAIN
//  sin     |a| > 2^53                                    TLOSS
//  sqrt    a < 0 (-0 is fine)                            DOMAIN
//  tan     |a| > 2^53                                    TLOSS  (no double is a pole)
//  ^       a = 0 and b < 0                               SING   0^-1
//          a < 0 and b not whole                         DOMAIN (-8)^(1/3)
//          result infinite                               O.F.   10^400
//          a != 0 and |result| below DBL_MIN             U.F.   10^-400
// Any other result that is not finite is still never returned where the row
// is checked: FpeCheck names it an invalid operation or a numeric overflow.
inline constexpr std::array<ExprFunction, 21> ExprFunctions = {{
    {KindAbs, "abs", "abs", ExprForm::Function,
     [](double a, double) { return a <= 0.0 ? -a : a; }, nullptr, {}, ExprDivisor::None, false},
    {KindArcCos, "arccos", "arccos", ExprForm::Function,
     [](double a, double) { return std::acos(a); }, "acos",
     {{{FpeDomain, exprfault::OutsideUnit}}}, ExprDivisor::None, true},
    {KindArcSin, "arcsin", "arcsin", ExprForm::Function,
     [](double a, double) { return std::asin(a); }, "asin",
     {{{FpeDomain, exprfault::OutsideUnit}}}, ExprDivisor::None, true},
    {KindArcTan, "arctan", "arctan", ExprForm::Function,
     [](double a, double) { return std::atan(a); }, "atan", {}, ExprDivisor::None, true},
    {KindCos, "cos", "cos", ExprForm::Function,
     [](double a, double) { return std::cos(a); }, "cos",
     {{{FpeTotalLoss, exprfault::HugeAngle}}}, ExprDivisor::None, true},
    {KindExp, "exp", "exp", ExprForm::Function,
     [](double a, double) { return std::exp(a); }, "exp",
     {{{FpeOverflow, exprfault::Infinite}, {FpeUnderflow, exprfault::ExpUnderflow}}},
     ExprDivisor::None, true},
    {KindLn, "ln", "ln", ExprForm::Function,
     [](double a, double) { return std::log(a); }, "log",
     {{{FpeSing, exprfault::Zero}, {FpeDomain, exprfault::Negative}}}, ExprDivisor::None, true},
    {KindLog, "log", "log", ExprForm::Function,
     [](double a, double) { return std::log10(a); }, "log10",
     {{{FpeSing, exprfault::Zero}, {FpeDomain, exprfault::Negative}}}, ExprDivisor::None, true},
    {KindSin, "sin", "sin", ExprForm::Function,
     [](double a, double) { return std::sin(a); }, "sin",
     {{{FpeTotalLoss, exprfault::HugeAngle}}}, ExprDivisor::None, true},
    {KindSqr, "sqr", "sqr", ExprForm::Function,
     [](double a, double) { return a * a; }, nullptr, {}, ExprDivisor::None, true},
    {KindSqrt, "sqrt", "sqrt", ExprForm::Function,
     [](double a, double) { return std::sqrt(a); }, "sqrt",
     {{{FpeDomain, exprfault::Negative}}}, ExprDivisor::None, true},
    {KindTan, "tan", "tan", ExprForm::Function,
     [](double a, double) { return std::tan(a); }, "tan",
     {{{FpeTotalLoss, exprfault::HugeAngle}}}, ExprDivisor::None, true},
    {KindPlus, "+", "+", ExprForm::Sum,
     [](double a, double b) { return a + b; }, nullptr, {}, ExprDivisor::None, true},
    {KindMinus, "-", "-", ExprForm::Sum,
     [](double a, double b) { return a - b; }, nullptr, {}, ExprDivisor::None, true},
    {KindMult, "*", "*", ExprForm::Product,
     [](double a, double b) { return a * b; }, nullptr, {}, ExprDivisor::None, true},
    {KindDiv, "/", "/", ExprForm::Product,
     [](double a, double b) { return b == 0.0 ? a * ExprDivByZeroFactor : a / b; }, nullptr, {},
     ExprDivisor::Double, true},
    {KindMod, "%", "%", ExprForm::Product, exprfault::Remainder16, nullptr, {},
     ExprDivisor::Integer16, false},
    {KindMin, "min", " min ", ExprForm::Product,
     [](double a, double b) { return b < a ? b : a; }, nullptr, {}, ExprDivisor::None, false},
    {KindMax, "max", " max ", ExprForm::Product,
     [](double a, double b) { return b >= a ? b : a; }, nullptr, {}, ExprDivisor::None, false},
    {KindPower, "^", "^", ExprForm::Power,
     [](double a, double b) { return std::pow(a, b); }, "pow",
     {{{FpeSing, exprfault::PowSingular}, {FpeDomain, exprfault::PowDomain},
       {FpeOverflow, exprfault::Infinite}, {FpeUnderflow, exprfault::PowUnderflow}}},
     ExprDivisor::None, true},
    {KindNegate, "-", "-", ExprForm::Negate,
     [](double a, double) { return -a; }, nullptr, {}, ExprDivisor::None, false},
}};

// ---------------------------------------------------------------- lookups

// The row of each kind (its index in ExprFunctions), -1 for kinds without one.
inline constexpr std::array<int8_t, KindEnd + 1> ExprRowOfKind = [] {
    std::array<int8_t, KindEnd + 1> rows{};
    rows.fill(-1);
    for (size_t i = 0; i < ExprFunctions.size(); ++i)
        rows[static_cast<size_t>(ExprFunctions[i].kind)] = static_cast<int8_t>(i);
    return rows;
}();

// The index in ExprFunctions of a kind's row, or -1 for numbers, parameters,
// the parser's own kinds and any other value.
constexpr int ExprRowIndex(int kind) {
    return kind < 0 || kind > KindEnd ? -1 : ExprRowOfKind[static_cast<size_t>(kind)];
}

// The row of a kind, or null where ExprRowIndex has none.
constexpr const ExprFunction* ExprFunctionOf(int kind) {
    const int row = ExprRowIndex(kind);
    return row < 0 ? nullptr : &ExprFunctions[static_cast<size_t>(row)];
}

// Whether the row has one operand (a function or the unary minus), in the Right link.
constexpr bool ExprHasOneOperand(const ExprFunction& function) {
    return function.form == ExprForm::Function || function.form == ExprForm::Negate;
}

// The functions abs ... tan: one operand, in the Right link.
constexpr bool ExprIsFunction(int kind) {
    const int row = ExprRowIndex(kind);
    return row >= 0 && ExprFunctions[static_cast<size_t>(row)].form == ExprForm::Function;
}
// The operators written between two operands: + - * / % ^ min max.
constexpr bool ExprIsBinary(int kind) {
    const int row = ExprRowIndex(kind);
    return row >= 0 && !ExprHasOneOperand(ExprFunctions[static_cast<size_t>(row)]);
}

// Whether the divisor b of the row is zero.
inline bool ExprDivisorIsZero(ExprDivisor divisor, double b) {
    switch (divisor) {
    case ExprDivisor::Double: return b == 0.0;
    case ExprDivisor::Integer16: return ExprTruncate16(b) == 0;
    case ExprDivisor::None: break;
    }
    return false;
}

// Every kind has at most one row, and only function and operator kinds have one.
static_assert([] {
    size_t rows = 0;
    for (int kind = 0; kind <= KindEnd; ++kind) rows += ExprRowIndex(kind) >= 0 ? 1 : 0;
    return rows == ExprFunctions.size() && ExprRowIndex(KindNumber) < 0 &&
           ExprRowIndex(KindParam) < 0 && ExprRowIndex(KindOpenParen) < 0 &&
           ExprRowIndex(KindCloseParen) < 0 && ExprRowIndex(KindStart) < 0 &&
           ExprRowIndex(KindEnd) < 0;
}());
