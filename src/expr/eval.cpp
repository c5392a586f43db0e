// Evaluation of a tree for the thread's parameter table.
//
// Faults are found by checking, never by trapping: every function and
// operator is computed as its row of functions.h says, its raw result tested
// against the row's faults and, where the row is checked, by FpeCheck. So an
// evaluation either returns a finite value or unwinds with a message; the
// only fault it survives is a division or remainder by zero, which gives a
// substitute value and raises EvalErrDivByZero.
#include "expr/expr.h"
#include "expr/functions.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

// One entry per letter A..Z; only u and v are ever set by the program. Each
// thread's own, as the error codes are; ExprSetParam writes it.
thread_local std::array<double, 26> ExprParamTable{};

// EvalErrDivByZero after a division or remainder by zero; ExprEvalError reads
// and clears it. One per thread, as the pending fault message is.
thread_local int16_t EvalError = 0;

// The node of row Row: its operands in the row's order, the division flag,
// the value and its faults.
template <size_t Row>
double EvalRow(const ExprTree* tree) {
    constexpr const ExprFunction& function = ExprFunctions[Row];
    double a = 0.0;
    double b = 0.0;
    if constexpr (ExprHasOneOperand(function)) {
        a = ExprEval(tree->Right);
    } else if constexpr (function.divisor != ExprDivisor::None) {
        // The divisor first: its zero test keeps division by zero away from the trap.
        b = ExprEval(tree->Right);
        a = ExprEval(tree->Left);
        if (ExprDivisorIsZero(function.divisor, b)) EvalError = EvalErrDivByZero;
    } else {
        a = ExprEval(tree->Left);
        b = ExprEval(tree->Right);
    }
    const double result = function.compute(a, b);
    for (const ExprFault& fault : function.faults) {
        if (fault.type == 0) break;
        if (fault.applies(a, b, result)) FpeMathError(fault.type, function.library);
    }
    if constexpr (function.checked) return FpeCheck(result);
    return result;
}

using RowEvaluator = double (*)(const ExprTree*);

// EvalRow of each kind's row, null for kinds without one.
template <size_t... Rows>
constexpr std::array<RowEvaluator, KindEnd + 1> RowEvaluators(std::index_sequence<Rows...>) {
    std::array<RowEvaluator, KindEnd + 1> evaluators{};
    ((evaluators[static_cast<size_t>(ExprFunctions[Rows].kind)] = &EvalRow<Rows>), ...);
    return evaluators;
}
constexpr std::array<RowEvaluator, KindEnd + 1> EvaluatorOfKind =
    RowEvaluators(std::make_index_sequence<ExprFunctions.size()>{});

}  // namespace

int ExprTruncate16(double value) {
    if (!std::isfinite(value)) return 0;  // evaluation never produces these
    double bits = std::fmod(std::trunc(value), 65536.0);  // exact, in (-65536, 65536)
    if (bits < 0.0) bits += 65536.0;
    if (bits >= 32768.0) bits -= 65536.0;
    return static_cast<int>(bits);
}

double ExprEval(const ExprTree* tree) {
    switch (tree->Kind) {
    case KindNumber: return tree->Value;
    case KindParam: {
        const double letter = std::trunc(tree->Value);
        if (!(letter >= 0.0 && letter <= 25.0)) return 0.0;  // no such entry
        // Whatever a caller stored, a non-finite value never leaves the evaluator.
        return FpeCheck(ExprParamTable[static_cast<size_t>(letter)]);
    }
    default: {
        if (tree->Kind < 0 || tree->Kind > KindEnd) return 0.0;
        const RowEvaluator evaluate = EvaluatorOfKind[static_cast<size_t>(tree->Kind)];
        return evaluate != nullptr ? evaluate(tree) : 0.0;  // a kind of the parser's own is 0
    }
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
