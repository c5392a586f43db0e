// The report after an action: what the expression engine left to say about
// the evaluation that just ended.
#include "ui/ui.h"

namespace {

constexpr int ReportColour = 4;

}  // namespace

void MainReportMathError()
{
    // The division flag comes first; a fault message waiting behind it stays
    // pending and is shown by the next report.
    const char* message = nullptr;
    if (ExprEvalError() == EvalErrDivByZero)
        message = "Div by zero";
    else
        message = FpeTakeMessage();
    GrSetColor(ReportColour);
    if (message != nullptr)
        MsgWait(message);
}
