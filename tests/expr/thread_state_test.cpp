// The engine's state between calls (the error codes, the parameter table,
// the pending fault message) is each thread's own: what one thread leaves
// never reaches another, in either direction.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "expr/expr.h"
#include "expr/expr_test_support.h"

namespace {

// What a thread finds and leaves.
struct ThreadState {
    int parseError;
    int evalError;
    int deriveError;
    bool message;
    double u;
};

// Reads (and clears) the calling thread's state.
ThreadState TakeState(const ExprTree* u)
{
    const int parseError = ExprParseError();
    const int evalError = ExprEvalError();
    const int deriveError = ExprDeriveError();
    const bool message = FpeTakeMessage() != nullptr;
    return {parseError, evalError, deriveError, message, ExprEval(u)};
}

// Leaves every kind of state on the calling thread, u set to value.
void LeaveState(double value)
{
    ExprTree* division = Parse("1/(u-u)");
    ExprTree* absolute = Parse("abs(u)");
    ExprTree* root = Parse("sqrt(-1-u*u)");
    ExprSetParam(value, ExprParamU);
    ExprEval(division);
    EXPECT_EQ(ExprDerive(absolute, ExprParamU), nullptr);
    EXPECT_THROW(ExprEval(root), MainJumpPoint);
    ExprText text{};
    std::strncpy(text.data(), "u+", text.size() - 1);
    EXPECT_EQ(ExprParse(text), nullptr);
    ExprFree(division);
    ExprFree(absolute);
    ExprFree(root);
}

TEST(ExprThreadState, WhatOneThreadLeavesNoOtherThreadFinds)
{
    FpeSetTrap();
    ExprTree* u = Parse("u");
    TakeState(u);

    // The asking thread's state stays out of a thread started after it was left.
    LeaveState(2.0);
    ThreadState found{};
    std::thread([&] { found = TakeState(u); }).join();
    EXPECT_EQ(found.parseError, 0);
    EXPECT_EQ(found.evalError, 0);
    EXPECT_EQ(found.deriveError, 0);
    EXPECT_FALSE(found.message);
    EXPECT_EQ(found.u, 0.0);

    // ... while the asking thread still finds all of it.
    const ThreadState left = TakeState(u);
    EXPECT_EQ(left.parseError, ParseErrOneOperand);
    EXPECT_EQ(left.evalError, EvalErrDivByZero);
    EXPECT_EQ(left.deriveError, DeriveErrAbs);
    EXPECT_TRUE(left.message);
    EXPECT_EQ(left.u, 2.0);

    // A thread's state stays out of the asking thread, which keeps its own.
    ExprSetParam(3.0, ExprParamU);
    std::thread([] { LeaveState(5.0); }).join();
    const ThreadState own = TakeState(u);
    EXPECT_EQ(own.parseError, 0);
    EXPECT_EQ(own.evalError, 0);
    EXPECT_EQ(own.deriveError, 0);
    EXPECT_FALSE(own.message);
    EXPECT_EQ(own.u, 3.0);
    ExprFree(u);
}

}  // namespace
