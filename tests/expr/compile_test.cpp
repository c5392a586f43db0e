// The compiled evaluator against the tree walk: over the examples and their
// derivatives, the fuzzer's corpus when one is there, generated trees (shared
// nodes, every operator and function, values at every fault of the math
// functions) and a table of faults. Every value must match bit for bit, and
// the first faulting point, its message and the division-by-zero flag too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "expr/steps.h"
#include "expr/expr_test_support.h"

namespace {

// What the walk gives for a line: the values of the points it finished, the
// first point that faulted and its message, the first point flagged.
struct WalkedLine {
    std::vector<std::vector<double>> values;  // per tree
    int faultAt = 0;
    int divByZeroAt = 0;
    std::string message;
};

void SetTable(const ExprParams& params)
{
    for (int letter = 0; letter < 26; ++letter)
        ExprSetParam(params[static_cast<size_t>(letter)], letter);
}

// The reference: the walk over the points in order, the trees in order at each.
WalkedLine Walk(const std::vector<const ExprTree*>& trees, const ExprParams& params, int along,
                const std::vector<double>& values)
{
    const int count = static_cast<int>(values.size());
    WalkedLine line;
    line.values.resize(trees.size());
    line.faultAt = count;
    line.divByZeroAt = count;
    SetTable(params);
    ExprEvalError();
    FpeTakeMessage();
    for (int i = 0; i < count; ++i) {
        ExprSetParam(values[static_cast<size_t>(i)], along);
        try {
            for (size_t k = 0; k < trees.size(); ++k)
                line.values[k].push_back(ExprEval(trees[k]));
        } catch (const MainJumpPoint&) {
            const char* message = FpeTakeMessage();
            line.message = message != nullptr ? message : "";
            line.faultAt = i;
            break;
        }
        if (ExprEvalError() != 0 && line.divByZeroAt == count)
            line.divByZeroAt = i;
    }
    ExprEvalError();
    return line;
}

// What a caller of the program does at a faulting point: the walk there, for
// the message.
std::string ReplayFault(const std::vector<const ExprTree*>& trees, const ExprParams& params,
                        int along, double value)
{
    SetTable(params);
    ExprSetParam(value, along);
    FpeTakeMessage();
    try {
        for (const ExprTree* tree : trees)
            ExprEval(tree);
    } catch (const MainJumpPoint&) {
        const char* message = FpeTakeMessage();
        ExprEvalError();
        return message != nullptr ? message : "";
    }
    ExprEvalError();
    return "(no fault)";
}

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Compiles the trees and compares the program with the walk along the line;
// what stands for the case in a failure is named by label.
void ExpectSameLine(ExprProgram& program, const std::vector<const ExprTree*>& trees,
                    const ExprParams& params, int along, const std::vector<double>& values,
                    const std::string& label)
{
    const WalkedLine walked = Walk(trees, params, along, values);
    const ExprLineResult line = program.EvalLine(params, along, values);
    ASSERT_EQ(line.FaultAt, walked.faultAt) << label;
    EXPECT_EQ(line.DivByZeroAt, walked.divByZeroAt) << label;
    for (size_t k = 0; k < trees.size(); ++k) {
        const std::span<const double> got = program.Values(static_cast<int>(k));
        ASSERT_EQ(got.size(), values.size()) << label;
        for (int i = 0; i < line.FaultAt; ++i) {
            ASSERT_EQ(Bits(got[static_cast<size_t>(i)]), Bits(walked.values[k][static_cast<size_t>(i)]))
                << label << " tree " << k << " point " << i << " along "
                << values[static_cast<size_t>(i)] << ": " << got[static_cast<size_t>(i)]
                << " != " << walked.values[k][static_cast<size_t>(i)];
        }
    }
    if (line.FaultAt < static_cast<int>(values.size())) {
        EXPECT_EQ(ReplayFault(trees, params, along, values[static_cast<size_t>(line.FaultAt)]),
                  walked.message)
            << label;
    }
}

void ExpectSame(const std::vector<const ExprTree*>& trees, const ExprParams& params, int along,
                const std::vector<double>& values, const std::string& label)
{
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees)) << label;
    ExpectSameLine(program, trees, params, along, values, label);
}

// Values that meet the edges of the math functions: the domains of acos, asin,
// ln, log and sqrt, the angles past 2^53, exp's and ^'s overflow and underflow,
// zero divisors, the 16-bit reduction of "%", the ends of the double range.
const std::vector<double>& EdgeValues()
{
    static const std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -8.0, 1.0 / 3.0, 1.0000000000000002,
        -1.0000000000000002, 709.78, 710.0, -708.3, -708.5, -745.2, -1000.0, 1e308, -1e308,
        1e-308, 5e-324, 9007199254740992.0, 9007199254740994.0, -9007199254740994.0, 32767.9,
        32768.0, -32768.5, 65536.0, 65537.5, 1e10, 3.0, 7.5, 100.0, -3.0, 1e154, 1e-160,
        6.283185, 1.5707963267948966};
    return values;
}

// A line as the sampler walks it, the parameter advanced by adding the step.
std::vector<double> SweptLine(double from, double to, int samples)
{
    std::vector<double> values;
    const double step = (to - from) / (samples - 1);
    double value = from;
    for (int i = 0; i < samples; ++i) {
        values.push_back(value);
        value = value + step;
    }
    return values;
}

// A sweep with the edge values spread through it, past the first batch too.
std::vector<double> EdgeLine(unsigned seed)
{
    std::vector<double> values = SweptLine(-3.0, 3.0, 300);
    std::mt19937 random(seed);
    for (const double edge : EdgeValues())
        values[random() % values.size()] = edge;
    return values;
}

// ---------------------------------------------------------------- examples

struct FunFile {
    std::string name;
    std::vector<ExprTree*> trees;
    double uMin = 0, uMax = 0, vMin = 0, vMax = 0;
};

// The three expressions and the bounds of an example function file.
FunFile ReadExample(const std::filesystem::path& path)
{
    FunFile file;
    file.name = path.filename().string();
    std::ifstream in(path);
    std::string text;
    std::vector<std::string> lines;
    while (std::getline(in, text))
        if (!text.empty() && text[0] != '#')
            lines.push_back(text);
    if (lines.size() < 7)
        return file;
    for (int k = 0; k < 3; ++k)
        file.trees.push_back(Parse(lines[static_cast<size_t>(k)].c_str()));
    file.uMin = std::stod(lines[3]);
    file.uMax = std::stod(lines[4]);
    file.vMin = std::stod(lines[5]);
    file.vMax = std::stod(lines[6]);
    return file;
}

class ExprCompileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FpeSetTrap();
        ExprEvalError();
        FpeTakeMessage();
    }
    void TearDown() override
    {
        for (ExprTree* tree : owned_)
            ExprFree(tree);
    }
    ExprTree* Own(ExprTree* tree)
    {
        if (tree != nullptr)
            owned_.push_back(tree);
        return tree;
    }

private:
    std::vector<ExprTree*> owned_;
};

TEST_F(ExprCompileTest, ExamplesAndTheirDerivativesGiveTheWalksValuesOnEveryIsoLine)
{
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VARILUME_SOURCE_DIR "/examples")) {
        if (entry.path().extension() != ".fun")
            continue;
        FunFile file = ReadExample(entry.path());
        ASSERT_EQ(file.trees.size(), 3u) << file.name;
        for (ExprTree* tree : file.trees)
            Own(tree);
        ++examples;
        const std::vector<const ExprTree*> xyz(file.trees.begin(), file.trees.end());
        // The derivatives in the order the polygon writer evaluates them.
        std::vector<const ExprTree*> derivatives;
        for (const ExprTree* tree : xyz) {
            for (const int letter : {ExprParamU, ExprParamV}) {
                ExprTree* derivative = Own(ExprDerive(tree, letter));
                ExprDeriveError();
                if (derivative != nullptr)
                    derivatives.push_back(derivative);
            }
        }
        for (const auto& trees : {xyz, derivatives}) {
            if (trees.empty())
                continue;
            ExprProgram program;
            ASSERT_TRUE(program.Compile(trees));
            constexpr int Lines = 7, Samples = 300;
            const std::vector<double> us = SweptLine(file.uMin, file.uMax, Lines);
            const std::vector<double> vs = SweptLine(file.vMin, file.vMax, Lines);
            for (int q = 0; q < Lines; ++q) {
                ExprParams params{};
                params[ExprParamU] = us[static_cast<size_t>(q)];
                ExpectSameLine(program, trees, params, ExprParamV,
                               SweptLine(file.vMin, file.vMax, Samples), file.name + " u line");
                params[ExprParamV] = vs[static_cast<size_t>(q)];
                ExpectSameLine(program, trees, params, ExprParamU,
                               SweptLine(file.uMin, file.uMax, Samples), file.name + " v line");
            }
        }
    }
    EXPECT_GE(examples, 1);
}

TEST_F(ExprCompileTest, FuzzerCorpusGivesTheWalksValuesAndFaults)
{
    // The corpus is there after a fuzzing run; without one the other cases stand.
    std::vector<std::filesystem::path> files;
    for (const auto& build : std::filesystem::directory_iterator(VARILUME_SOURCE_DIR)) {
        const auto corpus = build.path() / "corpus" / "expr_fuzz";
        if (!build.path().filename().string().starts_with("build") ||
            !std::filesystem::is_directory(corpus))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(corpus))
            files.push_back(entry.path());
    }
    if (files.empty())
        GTEST_SKIP() << "no fuzzer corpus in the source tree";
    const std::vector<double> line = EdgeLine(7);
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ExprText text{};
        const std::string data = bytes.str();
        std::memcpy(text.data(), data.data(), std::min(data.size(), text.size() - 1));
        ExprTree* tree = Own(ExprParse(text));
        ExprParseError();
        if (tree == nullptr)
            continue;
        std::vector<const ExprTree*> trees{tree};
        try {
            ExprTree* derivative = Own(ExprDerive(tree, ExprParamU));
            if (derivative != nullptr)
                trees.push_back(derivative);
        } catch (const MainJumpPoint&) {
            FpeTakeMessage();  // a constant that faults while folding
        }
        ExprDeriveError();
        ExprParams params{};
        params[ExprParamV] = 0.75;
        ExpectSame(trees, params, ExprParamU, line, path.filename().string());
        params[ExprParamU] = -2.5;
        ExpectSame(trees, params, ExprParamV, line, path.filename().string() + " along v");
    }
}

// ---------------------------------------------------------------- generated trees

// Random trees over u, v and the edge values, built from a pool of earlier
// nodes so that many subtrees are shared, as in a derivative's graph.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    const ExprTree* Make(int depth)
    {
        if (depth == 0 || Chance(5)) {
            if (!pool_.empty() && Chance(3))
                return pool_[random_() % pool_.size()];
            return Leaf();
        }
        static constexpr int16_t Kinds[] = {
            KindAbs, KindArcCos, KindArcSin, KindArcTan, KindCos, KindExp, KindLn,
            KindLog, KindSin, KindSqr, KindSqrt, KindTan, KindPlus, KindMinus,
            KindMult, KindDiv, KindMod, KindPower, KindNegate, KindMin, KindMax};
        const int16_t kind = Kinds[random_() % std::size(Kinds)];
        ExprTree* node = New(kind);
        node->Right = const_cast<ExprTree*>(Make(depth - 1));
        if (ExprIsBinary(kind))
            node->Left = const_cast<ExprTree*>(Make(depth - 1));
        pool_.push_back(node);
        return node;
    }

private:
    bool Chance(unsigned in) { return random_() % in == 0; }

    ExprTree* New(int16_t kind)
    {
        nodes_.push_back(std::make_unique<ExprTree>());
        nodes_.back()->Kind = kind;
        return nodes_.back().get();
    }

    const ExprTree* Leaf()
    {
        if (Chance(2)) {
            ExprTree* param = New(KindParam);
            param->Value = Chance(2) ? ExprParamU : ExprParamV;
            return param;
        }
        ExprTree* number = New(KindNumber);
        number->Value = EdgeValues()[random_() % EdgeValues().size()];
        return number;
    }

    std::mt19937 random_;
    std::vector<std::unique_ptr<ExprTree>> nodes_;  // owns every node once
    std::vector<const ExprTree*> pool_;
};

TEST_F(ExprCompileTest, GeneratedTreesWithSharedNodesGiveTheWalksValuesFlagsAndFaults)
{
    TreeMaker maker(12);
    for (int round = 0; round < 400; ++round) {
        const int depth = 2 + round % 6;
        std::vector<const ExprTree*> trees{maker.Make(depth), maker.Make(depth), maker.Make(depth)};
        ExprParams params{};
        params[ExprParamU] = EdgeValues()[static_cast<size_t>(round) % EdgeValues().size()];
        params[ExprParamV] = SweptLine(-2.0, 2.0, 400)[static_cast<size_t>(round)];
        const int along = round % 2 == 0 ? ExprParamV : ExprParamU;
        ExpectSame(trees, params, along, EdgeLine(static_cast<unsigned>(round)),
                   "round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(ExprCompileTest, EveryOperationGivesTheWalksValueAtEachEdgeValue)
{
    // Each value on a line of its own, so that no fault cuts the others
    // short: signed zeros through abs, min and max, the 16-bit ends of "%".
    const char* sources[] = {
        "abs(u)", "arccos(u)", "arcsin(u)", "arctan(u)", "cos(u)", "exp(u)", "ln(u)",
        "log(u)", "sin(u)", "sqr(u)", "sqrt(u)", "tan(u)", "u+0.5", "u-u", "u*(0-0)", "1/u",
        "u/3", "u%7", "7%u", "u%(0-1)", "(-u)%u", "u^3", "u^u", "2^u", "u^0.5", "-u",
        "u min -u", "-u min u", "u max -u", "-u max u", "u max 0", "u min 0"};
    std::vector<double> values = EdgeValues();
    for (const double value : EdgeValues())
        values.push_back(-value);
    for (const char* source : sources) {
        ExprTree* tree = Own(Parse(source));
        const std::vector<const ExprTree*> trees{tree};
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        for (const double value : values)
            ExpectSameLine(program, trees, ExprParams{}, ExprParamU, {value},
                           std::string(source) + " at " + std::to_string(value));
    }
}

// ---------------------------------------------------------------- faults

struct FaultCase {
    const char* source;
    double from, to;      // the line of u, which does not fault
    double fault;         // a value of u at which the walk faults or divides by zero
    const char* message;  // its message ("" for a division by zero only)
};

// Every fault row of the math functions, the arithmetic faults and the
// substitutes of "/" and "%", each met at point 300 of a line of 600 points
// (in the second batch) after points that do not fault.
TEST_F(ExprCompileTest, EveryFaultIsFoundAtItsPointWithTheWalksMessage)
{
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    const FaultCase cases[] = {
        {"arccos(u)", -1.0, 1.0, 2.0, "DOMAIN err, func. acos"},
        {"arcsin(u)", -1.0, 1.0, -1.5, "DOMAIN err, func. asin"},
        {"cos(u)", -1e15, 1e15, 2e16, "TLOSS err, func. cos"},
        {"sin(u)", -1e15, 1e15, -2e16, "TLOSS err, func. sin"},
        {"tan(u)", -1e15, 1e15, 1e300, "TLOSS err, func. tan"},
        {"exp(u)", -700.0, 700.0, 710.0, "O.F. err, func. exp"},
        {"exp(u)", -700.0, 700.0, -1000.0, "U.F. err, func. exp"},
        {"ln(u)", 1e-300, 1e300, 0.0, "SING err, func. log"},
        {"ln(u)", 1e-300, 1e300, -1.0, "DOMAIN err, func. log"},
        {"log(u)", 1e-300, 1e300, -0.0, "SING err, func. log10"},
        {"log(u)", 1e-300, 1e300, -2.0, "DOMAIN err, func. log10"},
        {"sqrt(u)", -0.0, 1e300, -1e-300, "DOMAIN err, func. sqrt"},
        {"u^(0-1)", 1e-300, 1e300, 0.0, "SING err, func. pow"},
        {"u^(1/3)", 0.0, 1e300, -8.0, "DOMAIN err, func. pow"},
        {"10^u", -300.0, 300.0, 400.0, "O.F. err, func. pow"},
        {"10^u", -300.0, 300.0, -400.0, "U.F. err, func. pow"},
        {"sqr(u)", -1e150, 1e150, 1e200, "numeric overflow"},
        {"u*u*u", -1e100, 1e100, 1e103, "numeric overflow"},
        {"u+10^308", -1e308, 1e307, 1e308, "numeric overflow"},
        {"u-10^308", -1e307, 1e308, -1e308, "numeric overflow"},
        {"u/0.5", -1e307, 1e307, 1e308, "numeric overflow"},
        {"10^300/u", 1.0, 1e300, 1e-10, "numeric overflow"},
        {"(u*10^299)/(u-1)", 2.0, 3.0, 1.0, "numeric overflow"},  // 1e299 * 1e10
        {"u/(u-7)", 8.0, 9.0, 7.0, ""},
        {"2%u", 1.0, 30000.0, 0.5, ""},
        {"u%u", 1.0, 30000.0, 0.5, ""},
        {"0.5*u", -1e300, 1e300, Infinity, "numeric overflow"},
        {"u", -1e300, 1e300, std::nan(""), "invalid operation"},
        // The divisor is evaluated first: its fault comes before the dividend's.
        {"ln(u)/sqrt(u-10)", 11.0, 12.0, 0.0, "DOMAIN err, func. sqrt"},
        {"sqrt(u-10)*ln(u)", 11.0, 12.0, 0.0, "DOMAIN err, func. sqrt"},
        {"ln(u)*sqrt(u-10)", 11.0, 12.0, 0.0, "SING err, func. log"},
        {"ln(u) min sqrt(u-10)", 11.0, 12.0, 0.0, "SING err, func. log"},
        {"sqrt(u-10)^ln(u)", 11.0, 12.0, 0.0, "DOMAIN err, func. sqrt"},
    };
    for (const FaultCase& c : cases) {
        ExprTree* tree = Own(Parse(c.source));
        ASSERT_NE(tree, nullptr);
        std::vector<double> line = SweptLine(c.from, c.to, 600);
        line[300] = c.fault;
        const ExprParams params{};
        const std::vector<const ExprTree*> trees{tree};
        ExpectSame(trees, params, ExprParamU, line, c.source);
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        const ExprLineResult result = program.EvalLine(params, ExprParamU, line);
        if (*c.message != '\0') {
            EXPECT_EQ(result.FaultAt, 300) << c.source;
            EXPECT_EQ(ReplayFault(trees, params, ExprParamU, c.fault), c.message) << c.source;
        } else {
            EXPECT_EQ(result.FaultAt, 600) << c.source;
            EXPECT_EQ(result.DivByZeroAt, 300) << c.source;
        }
    }
}

struct OrderCase {
    std::array<const char*, 3> sources;
    int faultAt, divByZeroAt;
    const char* message;
};

TEST_F(ExprCompileTest, FaultsOfXYAndZComeInTheirOrderAtAPoint)
{
    // u = 0, 1, ..., 39 along the line.
    const OrderCase cases[] = {
        // Z faults first, at 10, where X divides by zero: that flag is not reached.
        {{"1/(u-10)", "sqrt(19.5-u)", "arcsin(u/9.5)"}, 10, 40, "DOMAIN err, func. asin"},
        // X, Y and Z all fault at 11: X's fault; X's flag at 10 is reached.
        {{"1/(u-10)+ln(10.5-u)", "sqrt(10.5-u)", "arcsin(u/10.5)"}, 11, 10, "DOMAIN err, func. log"},
        // Y and Z at 11: Y's.
        {{"u", "sqrt(10.5-u)", "arcsin(u/10.5)"}, 11, 40, "DOMAIN err, func. sqrt"},
    };
    const std::vector<double> line = SweptLine(0.0, 39.0, 40);
    const ExprParams params{};
    for (const OrderCase& c : cases) {
        std::vector<const ExprTree*> trees;
        for (const char* source : c.sources)
            trees.push_back(Own(Parse(source)));
        ExpectSame(trees, params, ExprParamU, line, c.sources[0]);
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        const ExprLineResult result = program.EvalLine(params, ExprParamU, line);
        EXPECT_EQ(result.FaultAt, c.faultAt) << c.sources[0];
        EXPECT_EQ(result.DivByZeroAt, c.divByZeroAt) << c.sources[0];
        EXPECT_EQ(ReplayFault(trees, params, ExprParamU, line[static_cast<size_t>(c.faultAt)]),
                  c.message);
    }
}

TEST_F(ExprCompileTest, ALineConstantPartThatFaultsFaultsAtTheFirstPoint)
{
    // sqrt(u) does not vary along v: computed once per line, it must still
    // give the fault at point 0, and its flag too when it only divides by zero.
    ExprTree* faulting = Own(Parse("v*sqrt(u)"));
    ExprTree* dividing = Own(Parse("v+1/u"));
    ExprParams params{};
    params[ExprParamU] = -1.0;
    ExpectSame({faulting}, params, ExprParamV, SweptLine(0.0, 1.0, 50), "v*sqrt(u)");
    params[ExprParamU] = 0.0;
    ExpectSame({dividing}, params, ExprParamV, SweptLine(0.0, 1.0, 50), "v+1/u");
    ExprProgram program;
    ASSERT_TRUE(program.Compile(std::vector<const ExprTree*>{dividing}));
    EXPECT_EQ(program.EvalLine(params, ExprParamV, SweptLine(0.0, 1.0, 50)).DivByZeroAt, 0);
    // A letter other than u and v comes from the table, checked as the walk checks it.
    ExprTree* other = Own(Parse("u+a"));
    params[0] = std::numeric_limits<double>::infinity();
    ExpectSame({other}, params, ExprParamU, SweptLine(0.0, 1.0, 50), "u+a");
}

// One program over a run of lines, as a redraw and its helpers use it: the
// operations of the varying letter alone (ln(v+2), cos(v), 1/(v-0.5), sqrt(v),
// sqrt(2-u))
// are computed for one line and used again on the next while the letter's
// values are the same. Between the lines the values change in place, fault
// in those operations or in others first, the line gets shorter, the other
// letters change (a too) and the direction turns.
struct KeptLine {
    const char* label;
    double fixed;  // u along v, v along u
    double a;
    int along;
    int badAt = -1;   // where the values hold bad on this line (-1: nowhere)
    double bad = 0.0;
    int length = 301;
};

TEST_F(ExprCompileTest, OperationsOfTheVaryingLetterAloneAreUsedAgainOnlyForTheSameValues)
{
    const std::vector<const ExprTree*> trees{
        Own(Parse("u*ln(v+2)")), Own(Parse("sqrt(1-u*v)*cos(v)*sqrt(2-u)")),
        Own(Parse("1/(v-0.5)+a")), Own(Parse("sqrt(v)"))};
    const KeptLine lines[] = {
        {"first line, dividing by zero at 100", 0.5, 0.0, ExprParamV},
        {"the same values, u and a changed", 0.75, 2.0, ExprParamV},
        {"a part of the line constant that faults", 3.0, 2.0, ExprParamV},
        {"an operation with u faulting part way", 1.5, 0.0, ExprParamV},
        {"sqrt(v) faulting at 200", 0.5, 0.0, ExprParamV, 200, -1.0},
        {"another operation faulting before it", 1.9, 0.0, ExprParamV, 200, -1.0},
        {"sqrt(v) faulting at 200 again", 0.25, 0.0, ExprParamV, 200, -1.0},
        {"the values back", 0.5, 1.0, ExprParamV},
        {"a shorter line", 0.5, 1.0, ExprParamV, -1, 0.0, 150},
        {"a line of a few points", 0.5, 1.0, ExprParamV, -1, 0.0, 3},
        {"the whole line again", 0.25, 1.0, ExprParamV},
        {"the other direction", 0.75, 1.0, ExprParamU},
        {"the other direction, a constant part dividing by zero", 0.5, 0.0, ExprParamU},
        {"the other direction, sqrt(2-u) faulting at 30", 0.25, 0.0, ExprParamU, 30, 3.0},
        {"back along v", 0.5, 0.0, ExprParamV},
    };
    std::vector<double> values = SweptLine(0.25, 1.0, 301);
    values[100] = 0.5;
    const std::vector<double> clean = values;
    ExprProgram program;
    ASSERT_TRUE(program.Compile(trees));
    for (const KeptLine& line : lines) {
        values = clean;
        if (line.badAt >= 0)
            values[static_cast<size_t>(line.badAt)] = line.bad;
        values.resize(static_cast<size_t>(line.length));
        ExprParams params{};
        params[static_cast<size_t>(line.along == ExprParamV ? ExprParamU : ExprParamV)] = line.fixed;
        params[0] = line.a;
        ExpectSameLine(program, trees, params, line.along, values, line.label);
    }

    // Values equal as numbers but not bit for bit are other values.
    ExprTree* twice = Own(Parse("v*2"));
    ExprProgram signs;
    ASSERT_TRUE(signs.Compile(std::vector<const ExprTree*>{twice}));
    for (const double zero : {0.0, -0.0, 0.0})
        ExpectSameLine(signs, {twice}, ExprParams{}, ExprParamV, {zero, 1.0}, "signed zero");
}

TEST_F(ExprCompileTest, NodesTheWalkDoesNotReadAreNotCompiled)
{
    // An unknown kind and a letter index out of range are the value 0; the
    // links of leaves and unknown kinds are never read.
    ExprTree* fault = Own(Parse("ln(0-1)"));
    ExprTree unknown{fault, fault, KindOpenParen, 0.0};
    ExprTree farLetter{fault, nullptr, KindParam, 40.0};
    ExprTree number{fault, fault, KindNumber, -0.0};
    const std::vector<const ExprTree*> trees{&unknown, &farLetter, &number};
    ExpectSame(trees, ExprParams{}, ExprParamU, SweptLine(0.0, 1.0, 20), "unread links");

    // A node without an operand the walk would read is refused.
    ExprTree missing{nullptr, nullptr, KindSin, 0.0};
    ExprProgram program;
    EXPECT_FALSE(program.Compile(std::vector<const ExprTree*>{fault, &missing}));
    EXPECT_EQ(program.Trees(), 0);
}

TEST_F(ExprCompileTest, SharedAndEqualSubtreesAreOneOperation)
{
    // A chain of doublings shares each node twice: as a tree it has 2^41
    // nodes, as a program one operation per level.
    std::vector<ExprTree> chain(41);
    chain[0] = ExprTree{nullptr, nullptr, KindParam, static_cast<double>(ExprParamU)};
    for (size_t k = 1; k < chain.size(); ++k)
        chain[k] = ExprTree{&chain[k - 1], &chain[k - 1], KindPlus, 0.0};
    ExprProgram program;
    ASSERT_TRUE(program.Compile(std::vector<const ExprTree*>{&chain.back()}));
    EXPECT_EQ(program.Operations(), 41);
    const ExprLineResult line = program.EvalLine(ExprParams{}, ExprParamU, std::vector<double>{3.0});
    EXPECT_EQ(line.FaultAt, 1);
    EXPECT_EQ(program.Values(0)[0], 3.0 * 1099511627776.0);

    // Equal subtrees of X, Y and Z, not shared by pointer, are found by shape.
    ExprTree* x = Own(Parse("(0.5+0.25*cos(v))*cos(u)"));
    ExprTree* y = Own(Parse("(0.5+0.25*cos(v))*sin(u)"));
    ExprProgram one;
    ASSERT_TRUE(one.Compile(std::vector<const ExprTree*>{x}));
    ExprProgram both;
    ASSERT_TRUE(both.Compile(std::vector<const ExprTree*>{x, y, x}));
    EXPECT_EQ(both.Operations(), one.Operations() + 2);  // sin(u) and its product
    // -0 and 0 are different constants.
    ExprTree* zeros = Own(Parse("u*0"));
    ExprTree negative{nullptr, nullptr, KindNumber, -0.0};
    ExprTree product{&negative, zeros->Left, KindMult, 0.0};
    ExpectSame({zeros, &product}, ExprParams{}, ExprParamU, {1.0, -1.0}, "signed zeros");
}

TEST_F(ExprCompileTest, PointWorkCountsWhatRunsAtEveryPoint)
{
    // Along a letter, what runs once per line (the other letter's terms) and
    // what depends on the letter alone (kept from line to line) costs
    // nothing at a point; a function counts as ExprFunctionWork operations.
    struct Case {
        std::vector<const char*> trees;
        int along;
        int work;
    };
    const Case cases[] = {
        {{"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"}, ExprParamV, 2},
        {{"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)"}, ExprParamU, 2},
        {{"sin(u*v)", "cos(u*v)", "u*v"}, ExprParamU, 1 + 2 * ExprFunctionWork},
        {{"u+v+w"}, ExprParamU, 2},   // w reads as a letter fixed along the line
        {{"sin(u)", "2*cos(u)"}, ExprParamV, 0},
        {{"sin(u)", "2*cos(u)"}, ExprParamU, 0},
        {{"u*v"}, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<const ExprTree*> trees;
        for (const char* text : c.trees)
            trees.push_back(Own(Parse(text)));
        ExprProgram program;
        ASSERT_TRUE(program.Compile(trees));
        EXPECT_EQ(program.PointWork(c.along), c.work) << c.trees[0] << " along " << c.along;
    }
}

}  // namespace
