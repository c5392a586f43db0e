// The batched transformation of a line against MatTransformPoint point by
// point: the same x and y (and z, when kept) bit for bit, and the first point at which the single
// transformation faults, over matrices that overflow, divide by a w of 0 or
// near it, and points from tiny to huge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "view/view.h"
#include "view/view_internal.h"

namespace {

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A value kept as a float, as the sampling keeps it: the largest float beyond.
float ToFloat(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX),
                                         static_cast<double>(FLT_MAX)));
}

// The first point at which MatTransformPoint faults (count when none), and
// the x, y (and z, when asked for) of those before it.
int Reference(const Matrix4& M, const std::vector<Vec3>& points, std::vector<double>& x,
              std::vector<double>& y, std::vector<double>* z = nullptr)
{
    for (size_t i = 0; i < points.size(); ++i) {
        Vec3 p = points[i];
        try {
            MatTransformPoint(p, p, M);
        } catch (const MainJumpPoint&) {
            FpeTakeMessage();
            return static_cast<int>(i);
        }
        x.push_back(p[0]);
        y.push_back(p[1]);
        if (z != nullptr)
            z->push_back(p[2]);
    }
    return static_cast<int>(points.size());
}

void ExpectSameAsSingle(const Matrix4& M, const std::vector<Vec3>& points, const std::string& label)
{
    std::vector<double> wantX, wantY, wantZ;
    const int want = Reference(M, points, wantX, wantY, &wantZ);
    std::vector<double> xs, ys, zs;
    for (const Vec3& p : points) {
        xs.push_back(p[0]);
        ys.push_back(p[1]);
        zs.push_back(p[2]);
    }
    const int count = static_cast<int>(points.size());
    std::vector<double> gotX(points.size()), gotY(points.size());
    const int got = MatTransformPoints(M, ViewLinePoints{xs.data(), ys.data(), zs.data()}, count,
                                       gotX.data(), gotY.data());
    ASSERT_EQ(got, want) << label;
    for (int i = 0; i < got; ++i) {
        ASSERT_EQ(Bits(gotX[i]), Bits(wantX[i])) << label << " point " << i;
        ASSERT_EQ(Bits(gotY[i]), Bits(wantY[i])) << label << " point " << i;
    }
    // With z kept.
    std::vector<double> gotZ(points.size());
    const int gotWithZ = MatTransformPoints(M, ViewLinePoints{xs.data(), ys.data(), zs.data()}, count,
                                            gotX.data(), gotY.data(), gotZ.data());
    ASSERT_EQ(gotWithZ, want) << label << " with z";
    for (int i = 0; i < gotWithZ; ++i) {
        ASSERT_EQ(Bits(gotX[i]), Bits(wantX[i])) << label << " with z, point " << i;
        ASSERT_EQ(Bits(gotY[i]), Bits(wantY[i])) << label << " with z, point " << i;
        ASSERT_EQ(Bits(gotZ[i]), Bits(wantZ[i])) << label << " with z, point " << i;
    }
    // Stored samples: floats, widened as the stored drawing widens them.
    std::vector<IsoSample> samples;
    std::vector<Vec3> widened;
    for (const Vec3& p : points) {
        const IsoSample s{ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2])};
        samples.push_back(s);
        widened.push_back(Vec3{s.x, s.y, s.z});
    }
    wantX.clear();
    wantY.clear();
    const int wantStored = Reference(M, widened, wantX, wantY);
    const int gotStored = MatTransformSamples(M, samples.data(), count, gotX.data(), gotY.data());
    ASSERT_EQ(gotStored, wantStored) << label << " stored";
    for (int i = 0; i < gotStored; ++i) {
        ASSERT_EQ(Bits(gotX[i]), Bits(wantX[i])) << label << " stored point " << i;
        ASSERT_EQ(Bits(gotY[i]), Bits(wantY[i])) << label << " stored point " << i;
    }
}

TEST(MatTransformPoints, GivesTheSingleTransformationsValuesAndFirstFault)
{
    FpeSetTrap();
    std::mt19937 random(5);
    constexpr double Magnitudes[] = {0.0, 1e-300, 1e-20, 0.5, 1.0, 3.0, 1e20, 1e150, 1e300, 1.7e308};
    auto value = [&] {
        const double magnitude = Magnitudes[random() % std::size(Magnitudes)];
        const double sign = random() % 2 == 0 ? 1.0 : -1.0;
        return sign * magnitude * (1.0 + static_cast<double>(random() % 1000) / 1000.0);
    };
    for (int round = 0; round < 300; ++round) {
        Matrix4 M{};
        MatDefaultView(M);
        // Entries of every size, a w column that can cancel to 0, and plain views.
        switch (round % 4) {
        case 0:
            break;
        case 1:
            for (auto& row : M.m)
                for (double& entry : row)
                    entry = value();
            break;
        case 2:
            M.m[0][3] = 1.0;
            M.m[1][3] = -1.0;
            M.m[2][3] = 0.0;
            M.m[3][3] = 0.0;
            break;
        case 3: {
            Matrix4 scale{};
            MatScale(1e300, 1e300, 1e300, scale);
            MatMultiply(M, M, scale);
            break;
        }
        }
        std::vector<Vec3> points;
        for (int i = 0; i < 150; ++i) {
            if (round % 4 == 2 && i % 7 == 0) {
                const double t = value();
                points.push_back(Vec3{t, t, value()});  // w = 0 exactly
            } else if (round % 3 == 0) {
                points.push_back(Vec3{std::sin(i * 0.1), std::cos(i * 0.1), i * 0.01});
            } else {
                points.push_back(Vec3{value(), value(), value()});
            }
        }
        ExpectSameAsSingle(M, points, "round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

TEST(MatTransformPoints, MatricesThatKeepWAtOneGiveTheSameValuesAndFaults)
{
    // The turns, scalings and shifts of the program keep the last column at
    // 0, 0, 0, 1 (zeros of either sign): points that are not finite, or
    // whose products or sums overflow (z alone too), fault where the single
    // transformation does.
    FpeSetTrap();
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    Matrix4 view{};
    MatDefaultView(view);
    Matrix4 huge{};
    MatScale(1e300, 1e300, 1e300, huge);
    MatMultiply(huge, view, huge);
    Matrix4 shifted{};
    MatTranslate(0.5, -2.0, -1e308, shifted);
    Matrix4 negativeZeros = view;
    negativeZeros.m[0][3] = -0.0;
    negativeZeros.m[2][3] = -0.0;
    // And two that are not such: w = 3, and w growing with z.
    Matrix4 thirds = view;
    thirds.m[3][3] = 3.0;
    Matrix4 depth = view;
    depth.m[2][3] = 0.5;
    const Matrix4* matrices[] = {&view, &huge, &shifted, &negativeZeros, &thirds, &depth};
    const double odd[] = {Infinity, -Infinity, std::nan(""), 1e300, -1.7e308, 5e-324, -0.0};
    for (size_t k = 0; k < std::size(matrices); ++k) {
        for (const double value : odd) {
            for (size_t axis = 0; axis < 3; ++axis) {
                std::vector<Vec3> points;
                for (int i = 0; i < 100; ++i)
                    points.push_back(Vec3{std::sin(i * 0.1), std::cos(i * 0.1), i * 0.01});
                points[70][axis] = value;
                ExpectSameAsSingle(*matrices[k], points,
                                   "matrix " + std::to_string(k) + " value " + std::to_string(value) +
                                       " axis " + std::to_string(axis));
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

}  // namespace
