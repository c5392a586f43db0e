// The report of the main loop: the division flag before a fault message, the
// message shown once, and nothing shown (and nothing awaited) when all is well.
#include "expr/expr.h"
#include "ui/ui.h"
#include "ui/ui_script_support.h"

namespace {

const bool reporterInstalled = uitest::InstallFailureReporter();

// EGA: 174 pixels a unit of y, x scaled by 1.2.
const int MessageX = static_cast<int>((1.25 * 174 + 174) * 1.2);
const int MessageY = static_cast<int>(0.8 * 174 + 174);

class ReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        uitest::UseScript({{200, {"key Return"}}, {201, {"key Return", "key Return"}}}, false);
        FpeSetTrap();
    }
    void SetUp() override
    {
        uitest::StartGraphics(DriverEga);
        ExprEvalError();
        FpeTakeMessage();
    }
    void TearDown() override { GrClose(); }

    static void RaiseLogDomainError()
    {
        try {
            FpeMathError(FpeDomain, "log");
        } catch (const MainJumpPoint&) {
        }
    }

    static void DivideByZero()
    {
        ExprText text{};
        std::snprintf(text.data(), text.size(), "1 / (u - u)");
        ExprTree* tree = ExprParse(text);
        ASSERT_NE(tree, nullptr);
        ExprSetParam(0.5, ExprParamU);
        ExprEval(tree);
        ExprFree(tree);
    }

    // The messages (red, at the message line) shown since the trace had from lines.
    static std::vector<std::string> MessagesSince(std::size_t from)
    {
        std::vector<std::string> shown;
        for (const uitest::TracedText& t : uitest::TracedTexts(uitest::TraceLines(), from))
            if (t.colour == 4 && t.x == MessageX && t.y == MessageY)
                shown.push_back(t.text);
        return shown;
    }
};

TEST_F(ReportTest, APendingMessageIsShownOnce)
{
    uitest::SkipToSegment(200);
    RaiseLogDomainError();
    std::size_t from = uitest::TraceLines().size();
    MainReportMathError();
    MainReportMathError();
    EXPECT_EQ(MessagesSince(from), std::vector<std::string>{"DOMAIN err, func. log"});
}

TEST_F(ReportTest, DivisionByZeroComesFirstAndTheMessageWaits)
{
    uitest::SkipToSegment(201);
    DivideByZero();
    RaiseLogDomainError();
    std::size_t from = uitest::TraceLines().size();
    MainReportMathError();
    EXPECT_EQ(MessagesSince(from), std::vector<std::string>{"Div by zero"});
    MainReportMathError();
    MainReportMathError();
    EXPECT_EQ(MessagesSince(from),
              (std::vector<std::string>{"Div by zero", "DOMAIN err, func. log"}));
}

TEST_F(ReportTest, NothingToShowSetsRedAndReturnsAtOnce)
{
    GrSetColor(3);
    std::size_t from = uitest::TraceLines().size();
    MainReportMathError();  // a wait here would end the run: the script has no key for it
    EXPECT_EQ(uitest::TraceLines().size(), from);
    EXPECT_EQ(getcolor(), 4);
}

}  // namespace
