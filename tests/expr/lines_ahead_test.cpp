// Lines evaluated ahead, on helper threads when the work is large, against
// the same program evaluating each line on the asking thread: the same
// results and values bit for bit, lines faulting part way, more lines than
// the helpers may keep ready, and a caller that stops early.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "expr/expr_test_support.h"

namespace {

// A sum of products long enough that its lines are evaluated ahead, and a
// logarithm that fails where u passes 0.7 (part way along the lines of v
// constant) and divides by zero where u is 0.25.
std::string LongSurface()
{
    std::string text = "ln(0.7-u)/(u-0.25)";
    for (int k = 1; text.size() < 900; ++k)
        text += "+sin(u*" + std::to_string(k) + ")*cos(v+" + std::to_string(k) + ")";
    return text;
}

std::vector<double> Steps(int count)
{
    std::vector<double> values;
    for (int k = 0; k < count; ++k) values.push_back(static_cast<double>(k) / (count - 1));
    return values;
}

TEST(ExprLinesAhead, GiveWhatTheProgramGivesLineByLine)
{
    ExprTree* surface = Parse(LongSurface().c_str());
    ExprTree* second = Parse("u*v");
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface, second};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));

    // Lines of v constant along u (they fault part way), then of u constant
    // along v (some fault at once); far more of them than helpers keep ready.
    const std::vector<double> along = Steps(101);
    std::vector<ExprLineJob> jobs;
    for (const double v : Steps(150)) jobs.push_back({ExprParamV, v, ExprParamU, along});
    for (const double u : Steps(150)) jobs.push_back({ExprParamU, u, ExprParamV, along});

    ExprLinesAhead ahead(program, jobs);
    ExprProgram alone = program;
    int faulted = 0;
    for (std::size_t q = 0; q < jobs.size(); ++q) {
        const ExprEvaluatedLine& line = ahead.Line(static_cast<int>(q));
        ExprParams params{};
        params[static_cast<std::size_t>(jobs[q].FixedLetter)] = jobs[q].Fixed;
        const ExprLineResult expected = alone.EvalLine(params, jobs[q].AlongLetter, along);
        ASSERT_EQ(line.Result.FaultAt, expected.FaultAt) << q;
        ASSERT_EQ(line.Result.DivByZeroAt, expected.DivByZeroAt) << q;
        faulted += expected.FaultAt < 101 ? 1 : 0;
        ASSERT_EQ(line.Values.size(), trees.size());
        for (int k = 0; k < 2; ++k) {
            const std::span<const double> values =
                alone.Values(k).first(static_cast<std::size_t>(expected.FaultAt));
            const std::vector<double>& got = line.Values[static_cast<std::size_t>(k)];
            ASSERT_EQ(got.size(), values.size()) << q;
            ASSERT_TRUE(values.empty() ||
                        std::memcmp(got.data(), values.data(), values.size() * sizeof(double)) == 0)
                << q;
        }
    }
    EXPECT_GT(faulted, 150);  // every line of v constant, and those of u past 0.7
    ExprFree(surface);
    ExprFree(second);
}

TEST(ExprLinesAhead, StopWhenTheCallerStopsEarly)
{
    ExprTree* surface = Parse(LongSurface().c_str());
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    const std::vector<double> along = Steps(200);
    std::vector<ExprLineJob> jobs;
    for (const double v : Steps(500)) jobs.push_back({ExprParamV, v, ExprParamU, along});
    for (const int asked : {0, 1, 3}) {
        ExprLinesAhead ahead(program, jobs);
        for (int q = 0; q < asked; ++q) ahead.Line(q);
        // Leaving the scope stops and joins the helpers, wherever they are.
    }
    ExprFree(surface);
}

}  // namespace
