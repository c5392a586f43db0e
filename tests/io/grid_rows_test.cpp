// The grid a row at a time against the plain point-by-point walk, the
// reference for the writers: the same doubles for points and normals,
// the same points handed on before a fault, the same fault message, and the
// division flag raised exactly when the walk raises it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "io/save_internal.h"

namespace {

// What a walk over the grid gave: every point and normal in order, then the
// fault that ended it (if any) and the division flag.
struct GridWalk {
    std::vector<double> values;
    std::optional<std::string> fault;
    int divByZero = 0;
};

void Record(GridWalk& walk, const Vec3& point, const Vec3* normal)
{
    walk.values.insert(walk.values.end(), point.begin(), point.end());
    if (normal != nullptr)
        walk.values.insert(walk.values.end(), normal->begin(), normal->end());
}

void Finish(GridWalk& walk, bool faulted)
{
    if (faulted) {
        const char* message = FpeTakeMessage();
        walk.fault = message != nullptr ? message : "(stop)";
    }
    walk.divByZero = ExprEvalError();
}

// The reference: SaveGridPoint and SaveUnitNormal point by point.
GridWalk PlainWalk(const ExprTrees& trees, const SaveDerivatives* derivatives,
                   const SamplingSettings& settings, int ni, int nj)
{
    GridWalk walk;
    ExprEvalError();
    try {
        for (int i = 0; i < ni; ++i) {
            for (int j = 0; j < nj; ++j) {
                Vec3 point{}, normal{};
                SaveGridPoint(trees, i, j, ni, nj, settings, point);
                if (derivatives != nullptr)
                    SaveUnitNormal(*derivatives, normal);
                Record(walk, point, derivatives != nullptr ? &normal : nullptr);
            }
        }
    } catch (const MainJumpPoint&) {
        Finish(walk, true);
        return walk;
    }
    Finish(walk, false);
    return walk;
}

GridWalk RowWalk(const ExprTrees& trees, const SaveDerivatives* derivatives,
                 const SamplingSettings& settings, int ni, int nj)
{
    GridWalk walk;
    ExprEvalError();
    try {
        SaveGridRows grid(trees, derivatives, settings, ni, nj);
        for (int i = 0; i < ni; ++i)
            grid.Visit(i, [&](int, const Vec3& point, const Vec3* normal) {
                Record(walk, point, normal);
            });
    } catch (const MainJumpPoint&) {
        Finish(walk, true);
        return walk;
    }
    Finish(walk, false);
    return walk;
}

struct GridCase {
    const char* x;
    const char* y;
    const char* z;
    SamplingSettings bounds;
    int ni, nj;
};

// Ordinary surfaces, faults inside a row and at its first point, a division
// by zero on one point only, bounds whose span overflows, and surfaces whose
// normal is zero at a pole or everywhere.
const GridCase Cases[] = {
    {"(0.5+0.25*cos(v))*cos(u)", "(0.5+0.25*cos(v))*sin(u)", "0.25*sin(v)", {0, 6.283185, 0, 6.283185}, 17, 23},
    {"cos(u)*cos(v)", "sin(u)*cos(v)", "sin(v)", {0, 6.283185, -1.570796, 1.570796}, 9, 12},
    {"u", "v", "ln(v - 0.3)", {0, 1, 0, 1}, 5, 11},
    {"u", "sqrt(u - 0.6)", "v", {0, 1, 0, 1}, 6, 4},
    {"u", "v", "1 / (v - 0.5)", {0, 1, 0, 1}, 3, 5},
    {"u / (u - 0.5)", "v", "u * v", {0, 1, 0, 1}, 5, 3},
    {"u % v", "v", "exp(u * 800)", {0, 1, 0, 1}, 4, 6},
    {"u", "v", "u * v", {-1e308, 1e308, 0, 1}, 3, 3},
    {"u", "v", "u * v", {0, 1, -1e308, 1e308}, 3, 3},
    {"u", "u", "u", {0, 1, 0, 1}, 3, 3},
    {"u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u*u", "v", "u", {0, 1e10, 0, 1}, 4, 7},
};

// u / v / u / v ... of about length characters.
std::string LongQuotient(std::size_t length)
{
    std::string text = "u";
    while (text.size() + 2 <= length) text += text.size() % 4 == 2 ? "/v" : "/u";
    return text;
}

ExprTree* ParseText(const char* source)
{
    ExprText text{};
    std::snprintf(text.data(), text.size(), "%s", source);
    return ExprParse(text);
}

// Every point and normal, the fault and the flag of case c, row by row and
// point by point, without normals and with them when there are derivatives.
void ExpectSameAsPlainWalk(const GridCase& c)
{
    ExprTrees trees{ParseText(c.x), ParseText(c.y), ParseText(c.z)};
    for (ExprTree* tree : trees)
        ASSERT_NE(tree, nullptr) << c.x << " " << c.y << " " << c.z;
    SaveDerivatives derivatives;
    const bool derived = SaveMakeDerivatives(trees, derivatives);
    const SaveDerivatives* const normals[] = {nullptr, derived ? &derivatives : nullptr};
    for (const SaveDerivatives* with : normals) {
        const GridWalk plain = PlainWalk(trees, with, c.bounds, c.ni, c.nj);
        const GridWalk rows = RowWalk(trees, with, c.bounds, c.ni, c.nj);
        const std::string what = std::string(c.x) + ", " + c.y + ", " + c.z +
                                 (with != nullptr ? " with normals" : "");
        ASSERT_EQ(rows.values.size(), plain.values.size()) << what;
        for (std::size_t k = 0; k < plain.values.size(); ++k)
            ASSERT_EQ(std::memcmp(&rows.values[k], &plain.values[k], sizeof(double)), 0)
                << what << " value " << k;
        EXPECT_EQ(rows.fault, plain.fault) << what;
        EXPECT_EQ(rows.divByZero, plain.divByZero) << what;
    }
    for (ExprTree* tree : trees)
        ExprFree(tree);
}

TEST(SaveGridRows, GiveThePointsNormalsFaultsAndFlagOfThePointByPointWalk)
{
    FpeSetTrap();
    for (const GridCase& c : Cases)
        ExpectSameAsPlainWalk(c);
}

// Programs long enough that rows are evaluated ahead on other cores: a grid
// that ends with a fault many rows in (past the rows the helpers keep ready),
// one that divides by zero at a single point, and one that goes through.
TEST(SaveGridRows, RowsEvaluatedAheadGiveTheSame)
{
    FpeSetTrap();
    const std::string quotient = LongQuotient(300);
    const std::string failing = "ln(1.3-u)+" + quotient;
    const std::string dividing = "1/(v-0.5)+" + quotient;
    const GridCase cases[] = {
        {"u", "v", failing.c_str(), {0.5, 1.5, 0.5, 1.5}, 100, 16},
        {"u", "v", dividing.c_str(), {0.5, 1.5, 0, 1}, 70, 21},
        {"u", "v", quotient.c_str(), {0.5, 1.5, 0.5, 1.5}, 80, 20},
    };
    for (const GridCase& c : cases)
        ExpectSameAsPlainWalk(c);
}

}  // namespace
