// The 4 x 4 viewing matrices. Points are row vectors (x, y, z, 1) on the left,
// so a translation sits in row 3. Every arithmetic result of the product and of
// the point transformation goes through FpeCheck: a matrix read from a file or
// grown by many turns and scalings can overflow, and a drawing must stop with a
// message then rather than go on with infinities.
#include "view/view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "view/view_internal.h"

void MatIdentity(Matrix4& M) {
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 4; ++j) M.m[i][j] = i == j ? 1.0 : 0.0;
    }
}

void MatTranslate(double tx, double ty, double tz, Matrix4& M) {
    MatIdentity(M);
    M.m[3][0] = tx;
    M.m[3][1] = ty;
    M.m[3][2] = tz;
}

void MatScale(double sx, double sy, double sz, Matrix4& M) {
    MatIdentity(M);
    M.m[0][0] = sx;
    M.m[1][1] = sy;
    M.m[2][2] = sz;
}

void MatRotX(double angle, Matrix4& M) { MatRotXCosSin(std::cos(angle), std::sin(angle), M); }
void MatRotY(double angle, Matrix4& M) { MatRotYCosSin(std::cos(angle), std::sin(angle), M); }
void MatRotZ(double angle, Matrix4& M) { MatRotZCosSin(std::cos(angle), std::sin(angle), M); }

void MatRotXCosSin(double c, double s, Matrix4& M) {
    MatIdentity(M);
    M.m[1][1] = c;
    M.m[1][2] = s;
    M.m[2][1] = -s;
    M.m[2][2] = c;
}

void MatRotYCosSin(double c, double s, Matrix4& M) {
    MatIdentity(M);
    M.m[0][0] = c;
    M.m[0][2] = -s;
    M.m[2][0] = s;
    M.m[2][2] = c;
}

void MatRotZCosSin(double c, double s, Matrix4& M) {
    MatIdentity(M);
    M.m[0][0] = c;
    M.m[0][1] = s;
    M.m[1][0] = -s;
    M.m[1][1] = c;
}

void MatMultiply(Matrix4& D, const Matrix4& A, const Matrix4& B) {
    // Into a temporary first: D may be A or B.
    Matrix4 product;
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (size_t k = 0; k < 4; ++k) {
                sum = FpeCheck(FpeCheck(A.m[i][k] * B.m[k][j]) + sum);
            }
            product.m[i][j] = sum;
        }
    }
    D = product;
}

void MatTransformPoint(Vec3& Out, const Vec3& In, const Matrix4& M) {
    const Vec3 x = In;  // Out may be In
    double w = M.m[3][3];
    Vec3 r{};
    for (size_t i = 0; i < 3; ++i) {
        r[i] = M.m[3][i];
        for (size_t j = 0; j < 3; ++j) r[i] = FpeCheck(FpeCheck(M.m[j][i] * x[j]) + r[i]);
    }
    for (size_t i = 0; i < 3; ++i) w = FpeCheck(FpeCheck(x[i] * M.m[i][3]) + w);
    // A point on the plane at infinity would divide by zero; a tiny w keeps it
    // drawable (far away) instead.
    if (w == 0.0) w = 1e-6;
    for (size_t i = 0; i < 3; ++i) Out[i] = FpeCheck(r[i] / w);
}

void MatDefaultView(Matrix4& M) {
    // Turn about z first (225 degrees), then tilt about x (-54.7356 degrees):
    // the isometric view with z upwards.
    MatRotX(-0.9553164380546083, M);
    Matrix4 T;
    MatRotZ(3.9269908169872414, T);
    MatMultiply(M, T, M);
}

bool MatKeepsW(const Matrix4& M)
{
    return M.m[0][3] == 0.0 && M.m[1][3] == 0.0 && M.m[2][3] == 0.0 && M.m[3][3] == 1.0;
}

namespace {

// Zero (of either sign) for a finite value, NaN for an infinity or NaN: a
// double, so that the checks of many points are made together, without a
// branch. The sum of such marks is NaN exactly when one of them is.
inline double MatFaultMark(double value)
{
    return value * 0.0;
}

// The operations of MatTransformPoint on one point, in its order on its
// values; its fault mark is zero when none of its checks would fail. Those checks need not all
// be made: a product or sum that is not finite leaves its own sum, and so w
// or the quotient of its coordinate, not finite (an infinity only grows into
// an infinity or NaN under finite additions, and w is never 0 when it divides),
// so a point is good exactly when w and the three quotients are finite.
// With KeepsW (MatKeepsW of M), w is 1 wherever it is finite, and a quotient
// by it is its dividend.
template <bool KeepsW>
inline double MatTransformMark(const Matrix4& M, double x0, double x1, double x2, double& outX,
                               double& outY, double& outZ)
{
    const auto& m = M.m;
    double r0 = m[3][0];
    r0 = m[0][0] * x0 + r0;
    r0 = m[1][0] * x1 + r0;
    r0 = m[2][0] * x2 + r0;
    double r1 = m[3][1];
    r1 = m[0][1] * x0 + r1;
    r1 = m[1][1] * x1 + r1;
    r1 = m[2][1] * x2 + r1;
    double r2 = m[3][2];
    r2 = m[0][2] * x0 + r2;
    r2 = m[1][2] * x1 + r2;
    r2 = m[2][2] * x2 + r2;
    double w = m[3][3];
    w = x0 * m[0][3] + w;
    w = x1 * m[1][3] + w;
    w = x2 * m[2][3] + w;
    const double wMark = MatFaultMark(w);
    if constexpr (KeepsW) {
        outX = r0;
        outY = r1;
        outZ = r2;
        return wMark + MatFaultMark(r0) + MatFaultMark(r1) + MatFaultMark(r2);
    } else {
        w = w == 0.0 ? 1e-6 : w;
        outX = r0 / w;
        outY = r1 / w;
        outZ = r2 / w;
        return wMark + MatFaultMark(outX) + MatFaultMark(outY) + MatFaultMark(outZ);
    }
}

// Points of a batch, widened to doubles, by axis.
constexpr int Batch = 64;
struct MatBatch {
    double x[Batch], y[Batch], z[Batch];
};

// The outputs of a batch: z is kept only WithZ.
template <bool WithZ>
struct MatOutputs {
    double* x;
    double* y;
    double* z;
    MatOutputs From(int start) const { return {x + start, y + start, WithZ ? z + start : nullptr}; }
};

// MatTransformMark of point i into the outputs.
template <bool KeepsW, bool WithZ>
inline double MatTransformInto(const Matrix4& M, const ViewLinePoints& in, int i, const MatOutputs<WithZ>& out)
{
    double z;
    const double mark = MatTransformMark<KeepsW>(M, in.x[i], in.y[i], in.z[i], out.x[i], out.y[i], z);
    if constexpr (WithZ)
        out.z[i] = z;
    return mark;
}

// MatTransformMark over the n points of a batch, with nothing between the
// points, so that the compiler does several at once; true when none of them
// faults. A mark is +0, -0 or NaN: only NaN has exponent bits, so the marks'
// bits joined by or have them exactly when a point faults.
template <bool KeepsW, bool WithZ>
bool MatTransformRun(const Matrix4& M, const ViewLinePoints& in, int n, const MatOutputs<WithZ>& out)
{
    // A copy, which the outputs cannot overlap: its elements stay in registers
    // instead of being read again after every store.
    const Matrix4 local = M;
    double marks[Batch];
    for (int i = 0; i < n; ++i)
        marks[i] = MatTransformInto<KeepsW>(local, in, i, out);
    std::uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= std::bit_cast<std::uint64_t>(marks[i]);
    constexpr std::uint64_t exponent = 0x7FF0000000000000;
    return (bits & exponent) == 0;
}

// The batch transformation of count points, load(start, n, batch) giving
// the n points from start on (widened into batch when they are not doubles).
template <bool KeepsW, bool WithZ, class Load>
int MatTransformBatchOf(const Matrix4& M, int count, Load load, const MatOutputs<WithZ>& outputs)
{
    MatBatch batch;
    // The checks of a batch are gathered; only a batch with a fault is gone
    // through again for the first point that has one.
    for (int start = 0; start < count; start += Batch) {
        const int n = std::min(count - start, Batch);
        const ViewLinePoints points = load(start, n, batch);
        const MatOutputs<WithZ> out = outputs.From(start);
        if (MatTransformRun<KeepsW>(M, points, n, out))
            continue;
        for (int i = 0; i < n; ++i)
            if (std::isnan(MatTransformInto<KeepsW>(M, points, i, out)))
                return start + i;
    }
    return count;
}

template <class Load>
int MatTransformBatch(const Matrix4& M, int count, Load load, double* outX, double* outY, double* outZ)
{
    if (outZ != nullptr) {
        const MatOutputs<true> out{outX, outY, outZ};
        return MatKeepsW(M) ? MatTransformBatchOf<true>(M, count, load, out)
                            : MatTransformBatchOf<false>(M, count, load, out);
    }
    const MatOutputs<false> out{outX, outY, nullptr};
    return MatKeepsW(M) ? MatTransformBatchOf<true>(M, count, load, out)
                        : MatTransformBatchOf<false>(M, count, load, out);
}

}  // namespace

int MatTransformPoints(const Matrix4& M, const ViewLinePoints& in, int count, double* outX,
                       double* outY, double* outZ)
{
    auto load = [&](int start, int, MatBatch&) {
        return ViewLinePoints{in.x + start, in.y + start, in.z + start};
    };
    return MatTransformBatch(M, count, load, outX, outY, outZ);
}

int MatTransformSamples(const Matrix4& M, const IsoSample* samples, int count, double* outX,
                        double* outY)
{
    auto load = [&](int start, int n, MatBatch& batch) {
        for (int i = 0; i < n; ++i) {
            batch.x[i] = samples[start + i].x;
            batch.y[i] = samples[start + i].y;
            batch.z[i] = samples[start + i].z;
        }
        return ViewLinePoints{batch.x, batch.y, batch.z};
    };
    return MatTransformBatch(M, count, load, outX, outY, nullptr);
}
