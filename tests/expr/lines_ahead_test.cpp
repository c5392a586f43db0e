// Lines evaluated ahead, on helper threads when the work is large, against
// the same program evaluating each line on the asking thread: the same
// results and values bit for bit, lines faulting part way, more lines than
// the helpers may keep ready, and a caller that stops early; blocks of
// several lines with faults inside them and a last block cut short, job
// lists too small for helpers, two at once, and lines a helper is slow
// with; and which job lists helpers pay for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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

// A sum of n products, and the same logarithm as LongSurface.
std::string SurfaceOfTerms(int n)
{
    std::string text = "ln(0.7-u)/(u-0.25)";
    for (int k = 1; k <= n; ++k)
        text += "+sin(u*" + std::to_string(k) + ")*cos(v+" + std::to_string(k) + ")";
    return text;
}

// Asks ahead for lines from..to-1 in order and holds each against the
// program run on this thread alone: results and values bit for bit.
void ExpectLinesAsAlone(ExprLinesAhead& ahead, const ExprProgram& program, const std::vector<ExprLineJob>& jobs,
                        int from, int to)
{
    ExprProgram alone = program;
    for (int q = from; q < to; ++q) {
        const ExprEvaluatedLine& line = ahead.Line(q);
        const ExprLineJob& job = jobs[static_cast<std::size_t>(q)];
        ExprParams params{};
        params[static_cast<std::size_t>(job.FixedLetter)] = job.Fixed;
        const ExprLineResult expected = alone.EvalLine(params, job.AlongLetter, job.Along);
        ASSERT_EQ(line.Result.FaultAt, expected.FaultAt) << q;
        ASSERT_EQ(line.Result.DivByZeroAt, expected.DivByZeroAt) << q;
        ASSERT_EQ(line.Values.size(), static_cast<std::size_t>(program.Trees())) << q;
        for (int k = 0; k < program.Trees(); ++k) {
            const std::span<const double> values = alone.Values(k).first(static_cast<std::size_t>(expected.FaultAt));
            const std::vector<double>& got = line.Values[static_cast<std::size_t>(k)];
            ASSERT_EQ(got.size(), values.size()) << q;
            ASSERT_TRUE(values.empty() || std::memcmp(got.data(), values.data(), values.size() * sizeof(double)) == 0)
                << q;
        }
    }
}

// Lines of v constant along u, then of u constant along v, over 0..1 (along
// is kept by the caller while the jobs are used).
std::vector<ExprLineJob> GridJobs(const std::vector<double>& fixed, const std::vector<double>& along)
{
    std::vector<ExprLineJob> jobs;
    for (const double v : fixed) jobs.push_back({ExprParamV, v, ExprParamU, along});
    for (const double u : fixed) jobs.push_back({ExprParamU, u, ExprParamV, along});
    return jobs;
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

TEST(ExprLinesAhead, LinesWhoseValuesChangeGiveWhatAFreshProgramGives)
{
    // Each thread's program keeps what depends on the varying letter alone
    // (sin(u*k), ln(0.7-u)/(u-0.25) along u) from one line to the next:
    // lines whose values change within the helpers' blocks, fault in those
    // operations, divide by zero in them or are shorter, each against a
    // program that has evaluated no line before.
    ExprTree* surface = Parse(LongSurface().c_str());
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    std::vector<double> half = Steps(101);  // 0 .. 0.5, through 0.25 at 50
    for (double& value : half) value *= 0.5;
    std::vector<double> faulting = half;
    faulting[10] = 0.9;
    const std::vector<double> shorter(half.begin(), half.begin() + 60);
    const std::vector<double> whole = Steps(101);  // faults past 0.7
    const std::vector<double>* runs[] = {&half, &half, &whole, &half, &shorter, &faulting, &half};
    std::vector<ExprLineJob> jobs;
    for (const int along : {ExprParamU, ExprParamV}) {
        const std::vector<double> fixed = Steps(300);
        for (std::size_t q = 0; q < fixed.size(); ++q)
            jobs.push_back({along == ExprParamU ? ExprParamV : ExprParamU, fixed[q], along, *runs[q % std::size(runs)]});
    }
    ExprLinesAhead ahead(program, jobs);
    for (std::size_t q = 0; q < jobs.size(); ++q) {
        const ExprEvaluatedLine& line = ahead.Line(static_cast<int>(q));
        ExprProgram fresh = program;
        ExprParams params{};
        params[static_cast<std::size_t>(jobs[q].FixedLetter)] = jobs[q].Fixed;
        const ExprLineResult expected = fresh.EvalLine(params, jobs[q].AlongLetter, jobs[q].Along);
        ASSERT_EQ(line.Result.FaultAt, expected.FaultAt) << q;
        ASSERT_EQ(line.Result.DivByZeroAt, expected.DivByZeroAt) << q;
        const std::span<const double> values = fresh.Values(0).first(static_cast<std::size_t>(expected.FaultAt));
        ASSERT_EQ(line.Values[0].size(), values.size()) << q;
        ASSERT_TRUE(values.empty() ||
                    std::memcmp(line.Values[0].data(), values.data(), values.size() * sizeof(double)) == 0)
            << q;
    }
    ExprFree(surface);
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

TEST(ExprLinesAhead, BlocksOfSeveralLinesGiveWhatTheProgramGives)
{
    // Short lines of a mid-sized program: helpers take several at a time.
    // Lines of u constant past 0.7 fault at their first point and those of
    // v constant part way, so blocks hold faulting lines among good ones;
    // the line counts leave the last block short.
    struct Case {
        int terms, lines, points;
    };
    for (const Case c : {Case{8, 811, 41}, Case{12, 1001, 23}, Case{4, 3001, 17}}) {
        SCOPED_TRACE(c.lines);
        ExprTree* surface = Parse(SurfaceOfTerms(c.terms).c_str());
        ASSERT_NE(surface, nullptr);
        const std::vector<const ExprTree*> trees{surface};
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        const std::vector<double> along = Steps(c.points);
        const std::vector<ExprLineJob> jobs = GridJobs(Steps(c.lines), along);
        ExprLinesAhead ahead(program, jobs);
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(ahead.Block(), 1);
            EXPECT_NE(jobs.size() % static_cast<std::size_t>(ahead.Block()), 0u);
        }
        ExpectLinesAsAlone(ahead, program, jobs, 0, static_cast<int>(jobs.size()));
        ExprFree(surface);
    }
}

TEST(ExprLinesAhead, TooLittleWorkTakesNoHelperAndGivesTheSame)
{
    ExprTree* surface = Parse(SurfaceOfTerms(2).c_str());
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    for (const int lines : {1, 2, 40}) {
        const std::vector<double> along = Steps(30);
        const std::vector<ExprLineJob> jobs = GridJobs(Steps(lines), along);
        ExprLinesAhead ahead(program, jobs);
        EXPECT_EQ(ahead.Block(), 0) << lines;
        ExpectLinesAsAlone(ahead, program, jobs, 0, static_cast<int>(jobs.size()));
    }
    ExprFree(surface);
}

TEST(ExprLinesAhead, TheHelpersGoOnToTheNextJobListAndServeOneAtATime)
{
    ExprTree* surface = Parse(LongSurface().c_str());
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    const std::vector<double> along = Steps(101);
    const std::vector<ExprLineJob> jobs = GridJobs(Steps(120), along);
    const int count = static_cast<int>(jobs.size());
    const bool helped = std::thread::hardware_concurrency() > 1;
    for (int round = 0; round < 3; ++round) {
        // Stopped part way, with helpers at work on the lines after.
        {
            ExprLinesAhead stopped(program, jobs);
            ExpectLinesAsAlone(stopped, program, jobs, 0, 5 + round);
        }
        ExprLinesAhead first(program, jobs);
        EXPECT_EQ(first.Block() > 0, helped);
        // A second list while the first has the helpers: it is evaluated as asked.
        ExprLinesAhead second(program, jobs);
        EXPECT_EQ(second.Block(), 0);
        ExpectLinesAsAlone(second, program, jobs, 0, count / 2);
        ExpectLinesAsAlone(first, program, jobs, 0, count);
        ExpectLinesAsAlone(second, program, jobs, count / 2, count);
    }
    ExprFree(surface);
}

TEST(ExprLinesAhead, LinesAHelperIsSlowWithAreEvaluatedByTheCallerAlike)
{
    // Lines each far longer than the caller waits for a helper's line: the
    // caller, asking after the helpers have taken the first ones, does those
    // itself while the helpers are still at them.
    ExprTree* surface = Parse(SurfaceOfTerms(20).c_str());
    ASSERT_NE(surface, nullptr);
    const std::vector<const ExprTree*> trees{surface};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    const std::vector<double> along = Steps(20000);
    const std::vector<ExprLineJob> jobs = GridJobs(Steps(4), along);
    ExprLinesAhead ahead(program, jobs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ExpectLinesAsAlone(ahead, program, jobs, 0, static_cast<int>(jobs.size()));
    ExprFree(surface);
}

TEST(ExprLinesAhead, HelpersPayOnlyWhereAPointCostsMoreThanHandingItsValuesOver)
{
    // The densest torus: many points, but two multiplications for the three
    // values at each, the rest kept from line to line; the same grid of
    // functions of both letters at every point; and too few points.
    struct Case {
        std::vector<const char*> trees;
        int lines, points;
        bool pay;
    };
    const Case cases[] = {
        {{"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"}, 100, 1000, false},
        {{"sin(u*v)", "cos(u*v)", "u*v"}, 100, 1000, true},
        {{"sin(u*v)", "cos(u*v)", "u*v"}, 10, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trees[0]);
        std::vector<ExprTree*> owned;
        for (const char* text : c.trees)
            owned.push_back(Parse(text));
        const std::vector<const ExprTree*> trees(owned.begin(), owned.end());
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        const std::vector<double> along = Steps(c.points);
        const std::vector<ExprLineJob> jobs = GridJobs(Steps(c.lines), along);
        EXPECT_EQ(ExprHelpersPay(program, jobs), c.pay) << c.lines;
        // Where they pay, ExprLinesAhead takes them.
        if (c.pay && std::thread::hardware_concurrency() > 1) {
            ExprLinesAhead ahead(program, jobs);
            EXPECT_GT(ahead.Block(), 0);
        }
        for (ExprTree* tree : owned)
            ExprFree(tree);
    }
}

}  // namespace
