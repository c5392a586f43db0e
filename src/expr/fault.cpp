// The raising half of fault handling: the pending message, the two handlers that
// set it, and the unwinding to the innermost armed point. The evaluator and the
// matrix code call in here when a check fails; the frame reports the message
// after the unwinding. Living in the expression engine keeps the evaluator free
// of any dependency on the frame.
#include "expr/expr.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Set once by FpeSetTrap at start-up. Until then a fault still unwinds (nothing
// may go on computing with a bad value) but leaves no message: the frame has no
// report to show it in before it has armed its first point.
bool TrapEnabled = false;

// The message waiting for the next report; set by the two handlers, read and
// cleared by FpeTakeMessage. One per thread (as the two below): the polygon
// writer derives on threads of its own, and what a fault there leaves must
// not reach the program's report.
thread_local const char* PendingMessage = nullptr;

// FpeMathError composes its message here; PendingMessage then points into it.
thread_local std::array<char, 32> MathErrorText{};

struct FaultMessage {
    int subCode;
    const char* text;
};

// The arithmetic faults with a message; any other sub-code leaves the pending
// message as it was.
constexpr std::array<FaultMessage, 8> FaultMessages = {{
    {FpeIntOverflow, "integer overflow"},
    {FpeIntDivideByZero, "integer divide by zero"},
    {FpeInvalid, "invalid operation"},
    {FpeDivideByZero, "division by zero"},
    {FpeNumericOverflow, "numeric overflow"},
    {FpeNumericUnderflow, "numeric underflow"},
    {FpePrecisionLost, "precision lost"},
    {FpeExplicit, "explicit signal"},
}};

// The word in front of "err, func. " by math error type.
const char* MathErrorWord(int type) {
    switch (type) {
    case FpeDomain: return "DOMAIN ";
    case FpeSing: return "SING ";
    case FpeOverflow: return "O.F. ";
    case FpeUnderflow: return "U.F. ";
    case FpeTotalLoss: return "TLOSS ";
    default: return "Undef. ";
    }
}

}  // namespace

void FpeSetTrap() { TrapEnabled = true; }

void FpeSignalHandler(int subCode) {
    if (TrapEnabled) {
        for (const FaultMessage& fault : FaultMessages) {
            if (fault.subCode == subCode) PendingMessage = fault.text;
        }
    }
    FpeUnwind();
}

void FpeMathError(int type, const char* name) {
    if (TrapEnabled) {
        // snprintf cuts at the buffer's end; the longest real message is 24 characters.
        std::snprintf(MathErrorText.data(), MathErrorText.size(), "%serr, func. %s",
                      MathErrorWord(type), name != nullptr ? name : "");
        PendingMessage = MathErrorText.data();
    }
    FpeUnwind();
}

void FpeUnwind() { throw MainJumpPoint{}; }

const char* FpeTakeMessage() {
    const char* message = PendingMessage;
    PendingMessage = nullptr;
    return message;
}

