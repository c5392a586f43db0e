// The viewing matrices: builders, the product with its summation order, the
// point transformation with its homogeneous divide, the default view, and the
// overflow checks.
#include <gtest/gtest.h>

#include <cmath>

#include "expr/expr.h"
#include "view/view.h"

namespace {

// Checks the 4x4 matrix functions with points taken as row vectors: row 3 holds the translation
// and column 3 feeds the weight that divides the result. Most point tests go through Transform and
// compare with ExpectPoint, at zero tolerance where the arithmetic is exact. The tests of
// summation order use numbers whose rounded sum depends on that order. The overflow test needs the
// trap set first, then expects a MainJumpPoint and takes the message after each throw.
void ExpectPoint(const Vec3& p, double x, double y, double z, double tolerance = 1e-12) {
    EXPECT_NEAR(p[0], x, tolerance);
    EXPECT_NEAR(p[1], y, tolerance);
    EXPECT_NEAR(p[2], z, tolerance);
}

// Input and result are separate objects here, so overwriting a point in place needs its own test.
Vec3 Transform(const Vec3& in, const Matrix4& M) {
    Vec3 out{};
    MatTransformPoint(out, in, M);
    return out;
}

TEST(Matrix, BuildersFillTheWholeMatrix) {
    Matrix4 M;
    // Stale sevens make any element a builder fails to set show up in the comparison.
    for (auto& row : M.m) row.fill(7.0);
    MatTranslate(1, 2, 3, M);
    const double translate[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(M.m[i][j], translate[i][j]) << i << j;
    MatScale(2, 3, 4, M);
    const double scale[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(M.m[i][j], scale[i][j]) << i << j;
    // 0.6 and 0.8 are a true cosine and sine, as their squares add up to 1. Passing them directly
    // avoids trigonometric rounding, so elements can be compared exactly.
    MatRotXCosSin(0.6, 0.8, M);
    EXPECT_EQ(M.m[1][1], 0.6);
    EXPECT_EQ(M.m[1][2], 0.8);
    EXPECT_EQ(M.m[2][1], -0.8);
    EXPECT_EQ(M.m[2][2], 0.6);
    EXPECT_EQ(M.m[0][0], 1.0);
    EXPECT_EQ(M.m[3][3], 1.0);
    MatRotYCosSin(0.6, 0.8, M);
    EXPECT_EQ(M.m[0][0], 0.6);
    // The signs are mirrored against the X and Z rotations: here the sine above the diagonal is
    // the negative one, which keeps the turn from z to x right-handed.
    EXPECT_EQ(M.m[0][2], -0.8);
    EXPECT_EQ(M.m[2][0], 0.8);
    EXPECT_EQ(M.m[1][1], 1.0);
    MatRotZCosSin(0.6, 0.8, M);
    EXPECT_EQ(M.m[0][1], 0.8);
    EXPECT_EQ(M.m[1][0], -0.8);
    EXPECT_EQ(M.m[2][2], 1.0);
}

TEST(Matrix, TransformsPoints) {
    Matrix4 M;
    MatIdentity(M);
    ExpectPoint(Transform({1.5, -2, 3}, M), 1.5, -2, 3, 0);
    MatTranslate(1, 2, 3, M);
    ExpectPoint(Transform({0, 0, 0}, M), 1, 2, 3, 0);
    MatScale(2, 3, 4, M);
    ExpectPoint(Transform({1, 1, 1}, M), 2, 3, 4, 0);
}

TEST(Matrix, RotationsAreRightHanded) {
    Matrix4 M;
    // The cosine of M_PI / 2 comes out near 6e-17, not 0, so these checks need the default
    // tolerance.
    MatRotZ(M_PI / 2, M);
    ExpectPoint(Transform({1, 0, 0}, M), 0, 1, 0);
    MatRotX(M_PI / 2, M);
    ExpectPoint(Transform({0, 1, 0}, M), 0, 0, 1);
    MatRotY(M_PI / 2, M);
    ExpectPoint(Transform({0, 0, 1}, M), 1, 0, 0);
}

TEST(Matrix, ZeroWeightDividesByOneMillionth) {
    Matrix4 M;
    MatIdentity(M);
    // The weight becomes 1 * -1 + 1 = 0. With 1e-6 in its place, x is 1 / 1e-6 = 1e6.
    M.m[0][3] = -1.0;
    ExpectPoint(Transform({1, 0, 0}, M), 1e6, 0, 0, 1e-6);
}

TEST(Matrix, TransformMayOverwriteItsInput) {
    Matrix4 M;
    MatRotZ(M_PI / 2, M);
    Vec3 p{1, 2, 3};
    // Were the new x of -2 stored before y is computed, y would come out as -2 instead of 1.
    MatTransformPoint(p, p, M);
    ExpectPoint(p, -2, 1, 3);
}

TEST(Matrix, MultiplyMaySquareInPlace) {
    Matrix4 M;
    double value = 1.0;
    for (auto& row : M.m)
        for (double& element : row) element = value++;
    // Worked out before the call, since the product overwrites both of its factors. The sums are
    // small whole numbers, so they compare exactly.
    Matrix4 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += M.m[i][k] * M.m[k][j];
            expected.m[i][j] = sum;
        }
    MatMultiply(M, M, M);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(M.m[i][j], expected.m[i][j]) << i << j;
}

TEST(Matrix, MultiplySumsInIncreasingK) {
    // 1e16 + 1 rounds back to 1e16: only k = 0, 1, 2, 3 in that order gives 1.
    Matrix4 A{}, B{};
    // The exact sum is 2, and adding from k = 3 down gives 0, so either deviation is caught.
    A.m[0] = {1e16, 1, -1e16, 1};
    for (int k = 0; k < 4; ++k) B.m[k][0] = 1;
    Matrix4 D;
    MatMultiply(D, A, B);
    EXPECT_EQ(D.m[0][0], 1.0);
}

TEST(Matrix, TransformStartsFromTheTranslationRow) {
    // r = M(3,0) first, then the terms for x0, x1, x2: 1 + 1e16 + 1 - 1e16 is 0.
    Matrix4 M;
    MatIdentity(M);
    // Adding the translation last would give 1 instead: 1e16 + 1 - 1e16 rounds to 0, and then 1 is
    // added.
    M.m[1][0] = 1;
    M.m[2][0] = 1;
    M.m[3][0] = 1;
    const Vec3 out = Transform({1e16, 1, -1e16}, M);
    EXPECT_EQ(out[0], 0.0);
}

TEST(Matrix, DefaultViewIsIsometricWithZUp) {
    Matrix4 M;
    MatDefaultView(M);
    const Vec3 x = Transform({1, 0, 0}, M);
    const Vec3 y = Transform({0, 1, 0}, M);
    const Vec3 z = Transform({0, 0, 1}, M);
    EXPECT_NEAR(x[0], -0.7071, 1e-4);
    EXPECT_NEAR(x[1], -0.4082, 1e-4);
    EXPECT_NEAR(y[0], 0.7071, 1e-4);
    EXPECT_NEAR(y[1], -0.4082, 1e-4);
    // The z axis has no sideways part and so points straight up. Its length on screen, 0.8165,
    // equals that of x and y, for instance the root of 0.7071² + 0.4082².
    EXPECT_NEAR(z[0], 0.0, 1e-12);
    EXPECT_NEAR(z[1], 0.8165, 1e-4);
    EXPECT_NEAR(z[1], std::sin(54.7356 * M_PI / 180), 1e-4);
}

TEST(Matrix, OverflowUnwindsWithAMessageInsteadOfInfinities) {
    FpeSetTrap();
    // Discards any message left from before, so that the checks below see only their own.
    FpeTakeMessage();
    Matrix4 big;
    // Squaring 1e200 gives 1e400, beyond the largest double of about 1.8e308.
    MatScale(1e200, 1, 1, big);
    Matrix4 D;
    EXPECT_THROW(MatMultiply(D, big, big), MainJumpPoint);
    EXPECT_STREQ(FpeTakeMessage(), "numeric overflow");
    Vec3 p{1e200, 0, 0};
    EXPECT_THROW(MatTransformPoint(p, p, big), MainJumpPoint);
    EXPECT_STREQ(FpeTakeMessage(), "numeric overflow");
    // A w of 1e-6 can overflow the divide too.
    Matrix4 flat;
    MatIdentity(flat);
    flat.m[0][3] = -1.0;
    // For the point (1, 1, 0) x is about 1e305, still finite, and the weight is 0. Only dividing
    // by 1e-6 takes it to 1e311 and overflows.
    flat.m[1][0] = 1e305;
    EXPECT_THROW(Transform({1, 1, 0}, flat), MainJumpPoint);
    EXPECT_STREQ(FpeTakeMessage(), "numeric overflow");
}

}  // namespace
