// Evaluation of a tree for the current parameter table.
//
// Faults are found by checking, never by trapping: every math function goes
// through CheckedMath, which tests the arguments and the raw result against the
// table MathFunctions below, and every arithmetic result goes through FpeCheck.
// So an evaluation either returns a finite value or unwinds with a message; the
// only fault it survives is a division or remainder by zero, which gives a
// substitute value and raises EvalErrDivByZero.
#include "expr/expr.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace {

// One entry per letter A..Z; only u and v are ever set by the program.
std::array<double, 26> ExprParamTable{};

// EvalErrDivByZero after a division or remainder by zero; ExprEvalError reads
// and clears it. One per thread, as the pending fault message is.
thread_local int16_t EvalError = 0;

// ---------------------------------------------------------------- checked math

// A fault of a math function: its type, and the test on the arguments x, y and
// the raw result r (computed first; without traps a bad result is only a value).
struct MathFault {
    int type;                                   // an FpeMathType; 0 ends the list
    bool (*applies)(double x, double y, double r);
};

// A math function as the messages name it (the C library name, not the
// expression's), how it is computed, and its faults, tested in this order.
struct MathFunction {
    const char* name;
    double (*compute)(double x, double y);
    std::array<MathFault, 4> faults;
};

// The functions that MathFunctions holds, in its order.
enum MathFn { MathAcos, MathAsin, MathAtan, MathCos, MathExp, MathLog, MathLog10,
              MathSin, MathSqrt, MathTan, MathPow };

// Beyond 2^53 neighbouring doubles lie 2 or more apart, a third of a period: the
// argument no longer says which angle is meant, so the result is meaningless.
constexpr double TrigLossLimit = 9007199254740992.0;

constexpr bool OutsideUnit(double x, double, double) { return x < -1.0 || x > 1.0; }
constexpr bool Negative(double x, double, double) { return x < 0.0; }
constexpr bool Zero(double x, double, double) { return x == 0.0; }
constexpr bool HugeAngle(double x, double, double) { return x > TrigLossLimit || x < -TrigLossLimit; }
constexpr bool Infinite(double, double, double r) { return r == HUGE_VAL || r == -HUGE_VAL; }
// Underflow: a result that is not exactly zero has fallen below the least normal
// double (it lost precision or became 0).
constexpr bool ExpUnderflow(double, double, double r) { return r < DBL_MIN; }
constexpr bool PowSingular(double x, double y, double) { return x == 0.0 && y < 0.0; }
bool PowDomain(double x, double y, double) { return x < 0.0 && std::trunc(y) != y; }
bool PowUnderflow(double x, double, double r) {
    return x != 0.0 && std::fabs(r) < DBL_MIN;  // only a zero base gives an exact 0
}

//  function  argument(s) that fail                      type
//  acos      x < -1 or x > 1                             DOMAIN
//  asin      x < -1 or x > 1                             DOMAIN
//  atan      none
//  cos       |x| > 2^53                                  TLOSS
//  exp       x > ~709.78 (result infinite)               O.F.
//            x < ~-708.40 (result below DBL_MIN)         U.F.   exp(-1000) is U.F.
//  log       x = 0                                       SING   (ln)
//            x < 0                                       DOMAIN
//  log10     x = 0                                       SING   (log)
//            x < 0                                       DOMAIN
//  sin       |x| > 2^53                                  TLOSS
//  sqrt      x < 0 (-0 is fine)                          DOMAIN
//  tan       |x| > 2^53                                  TLOSS  (no double is a pole)
//  pow       x = 0 and y < 0                             SING   0^-1
//            x < 0 and y not whole                       DOMAIN (-8)^(1/3)
//            result infinite                             O.F.   10^400
//            x != 0 and |result| below DBL_MIN           U.F.   10^-400
constexpr std::array<MathFunction, 11> MathFunctions = {{
    {"acos", [](double x, double) { return std::acos(x); }, {{{FpeDomain, OutsideUnit}}}},
    {"asin", [](double x, double) { return std::asin(x); }, {{{FpeDomain, OutsideUnit}}}},
    {"atan", [](double x, double) { return std::atan(x); }, {}},
    {"cos", [](double x, double) { return std::cos(x); }, {{{FpeTotalLoss, HugeAngle}}}},
    {"exp", [](double x, double) { return std::exp(x); },
     {{{FpeOverflow, Infinite}, {FpeUnderflow, ExpUnderflow}}}},
    {"log", [](double x, double) { return std::log(x); }, {{{FpeSing, Zero}, {FpeDomain, Negative}}}},
    {"log10", [](double x, double) { return std::log10(x); },
     {{{FpeSing, Zero}, {FpeDomain, Negative}}}},
    {"sin", [](double x, double) { return std::sin(x); }, {{{FpeTotalLoss, HugeAngle}}}},
    {"sqrt", [](double x, double) { return std::sqrt(x); }, {{{FpeDomain, Negative}}}},
    {"tan", [](double x, double) { return std::tan(x); }, {{{FpeTotalLoss, HugeAngle}}}},
    {"pow", [](double x, double y) { return std::pow(x, y); },
     {{{FpeSing, PowSingular}, {FpeDomain, PowDomain}, {FpeOverflow, Infinite},
       {FpeUnderflow, PowUnderflow}}}},
}};

// The value of the math function, or an unwinding with its fault's message.
double CheckedMath(MathFn fn, double x, double y = 0.0) {
    const MathFunction& function = MathFunctions[fn];
    const double result = function.compute(x, y);
    for (const MathFault& fault : function.faults) {
        if (fault.type == 0) break;
        if (fault.applies(x, y, result)) FpeMathError(fault.type, function.name);
    }
    return FpeCheck(result);  // anything the table missed is still never returned
}

// ---------------------------------------------------------------- remainder

double Remainder16(double left, double right) {
    const int r = ExprTruncate16(right);
    if (r == 0) {
        EvalError = EvalErrDivByZero;
        return left * 1.0;
    }
    // In int the 16-bit operands cannot overflow: -32768 % -1 is plainly 0.
    const int l = ExprTruncate16(left);
    return static_cast<double>(l % r);
}

}  // namespace

int ExprTruncate16(double value) {
    if (!std::isfinite(value)) return 0;  // evaluation never produces these
    double bits = std::fmod(std::trunc(value), 65536.0);  // exact, in (-65536, 65536)
    if (bits < 0.0) bits += 65536.0;
    if (bits >= 32768.0) bits -= 65536.0;
    return static_cast<int>(bits);
}

double ExprEval(const ExprTree* tree) {
    const ExprTree* x = tree->Right;
    switch (tree->Kind) {
    case KindAbs: {
        const double value = ExprEval(x);
        return value <= 0.0 ? -value : value;
    }
    case KindArcCos: return CheckedMath(MathAcos, ExprEval(x));
    case KindArcSin: return CheckedMath(MathAsin, ExprEval(x));
    case KindArcTan: return CheckedMath(MathAtan, ExprEval(x));
    case KindCos: return CheckedMath(MathCos, ExprEval(x));
    case KindExp: return CheckedMath(MathExp, ExprEval(x));
    case KindLn: return CheckedMath(MathLog, ExprEval(x));
    case KindLog: return CheckedMath(MathLog10, ExprEval(x));
    case KindSin: return CheckedMath(MathSin, ExprEval(x));
    case KindSqr: {
        const double value = ExprEval(x);
        return FpeCheck(value * value);
    }
    case KindSqrt: return CheckedMath(MathSqrt, ExprEval(x));
    case KindTan: return CheckedMath(MathTan, ExprEval(x));
    case KindPlus: {
        const double left = ExprEval(tree->Left);
        return FpeCheck(left + ExprEval(tree->Right));
    }
    case KindMinus: {
        const double left = ExprEval(tree->Left);
        return FpeCheck(left - ExprEval(tree->Right));
    }
    case KindMult: {
        const double left = ExprEval(tree->Left);
        return FpeCheck(left * ExprEval(tree->Right));
    }
    case KindDiv: {
        // The divisor first: its zero test keeps division by zero away from the trap.
        const double right = ExprEval(tree->Right);
        const double left = ExprEval(tree->Left);
        if (right == 0.0) {
            EvalError = EvalErrDivByZero;
            return FpeCheck(left * 10000000000.0);
        }
        return FpeCheck(left / right);
    }
    case KindMod: {
        const double right = ExprEval(tree->Right);
        return Remainder16(ExprEval(tree->Left), right);
    }
    case KindPower: {
        const double left = ExprEval(tree->Left);
        return CheckedMath(MathPow, left, ExprEval(tree->Right));
    }
    case KindNegate: return -ExprEval(x);
    case KindMin: {
        const double left = ExprEval(tree->Left);
        const double right = ExprEval(tree->Right);
        return right < left ? right : left;
    }
    case KindMax: {
        const double left = ExprEval(tree->Left);
        const double right = ExprEval(tree->Right);
        return right >= left ? right : left;
    }
    case KindNumber: return tree->Value;
    case KindParam: {
        const double letter = std::trunc(tree->Value);
        if (!(letter >= 0.0 && letter <= 25.0)) return 0.0;  // no such entry
        // Whatever a caller stored, a non-finite value never leaves the evaluator.
        return FpeCheck(ExprParamTable[static_cast<size_t>(letter)]);
    }
    default: return 0.0;
    }
}

void ExprSetParam(double value, int index) {
    if (index >= 0 && index < static_cast<int>(ExprParamTable.size())) {
        ExprParamTable[static_cast<size_t>(index)] = value;
    }
}

int ExprEvalError() {
    const int error = EvalError;
    EvalError = 0;
    return error;
}
