// The grid of the sample and polygon writers, a row at a time: one compiled
// program of the surface (and of its derivatives for the normals) runs over
// the whole row, and the point-by-point walk is taken only where it would
// raise something, so that a fault, its message, the points written before it
// and the division flag are exactly those of SaveGridPoint and SaveUnitNormal.
#include <array>
#include <cmath>
#include <span>

#include "io/save_internal.h"

namespace {

// The order of the programs' trees: X, Y, Z, then the derivatives in the
// order SaveUnitNormal evaluates them.
constexpr int SaveRowTreeCount = 9;

}  // namespace

SaveGridRows::SaveGridRows(const ExprTrees& trees, const SaveDerivatives* derivatives,
                           const SamplingSettings& settings, int ni, int nj)
    : trees_(trees), derivatives_(derivatives), settings_(settings), ni_(ni), nj_(nj)
{
    std::array<const ExprTree*, SaveRowTreeCount> all{trees[0], trees[1], trees[2]};
    int count = 3;
    if (derivatives != nullptr) {
        for (int k = 0; k < 3; ++k) {
            all[static_cast<size_t>(count++)] = derivatives->du[k].get();
            all[static_cast<size_t>(count++)] = derivatives->dv[k].get();
        }
    }
    compiled_ = program_.Compile(std::span<const ExprTree* const>(all.data(), count));
    v_.resize(static_cast<size_t>(nj));
}

void SaveGridRows::WalkPoint(int i, int j, Vec3& point, Vec3& normal) const
{
    SaveGridPoint(trees_, i, j, ni_, nj_, settings_, point);
    if (derivatives_ != nullptr)
        SaveUnitNormal(*derivatives_, normal);
}

void SaveGridRows::Visit(int i, const SaveGridVisitor& visit)
{
    Vec3 point{}, normal{};
    const Vec3* withNormal = derivatives_ != nullptr ? &normal : nullptr;
    if (!compiled_) {
        for (int j = 0; j < nj_; ++j) {
            WalkPoint(i, j, point, normal);
            visit(j, point, withNormal);
        }
        return;
    }

    // The parameters as SaveGridPoint computes them; where one is not finite
    // the walk raises its fault at that point.
    const double uSpan = settings_.UMax - settings_.UMin;
    const double u = settings_.UMin + (static_cast<double>(i) / (ni_ - 1)) * uSpan;
    const double vSpan = settings_.VMax - settings_.VMin;
    int usable = std::isfinite(uSpan) && std::isfinite(u) && std::isfinite(vSpan) ? nj_ : 0;
    for (int j = 0; j < usable; ++j) {
        v_[static_cast<size_t>(j)] =
            settings_.VMin + (static_cast<double>(j) / (nj_ - 1)) * vSpan;
        if (!std::isfinite(v_[static_cast<size_t>(j)]))
            usable = j;
    }

    ExprParams params{};
    params[ExprParamU] = u;
    const ExprLineResult line =
        program_.EvalLine(params, ExprParamV, std::span<const double>(v_.data(), usable));
    const int good = std::min(line.FaultAt, usable);
    std::array<std::span<const double>, SaveRowTreeCount> values{};
    for (int k = 0; k < program_.Trees(); ++k)
        values[static_cast<size_t>(k)] = program_.Values(k);
    for (int j = 0; j < good; ++j) {
        if (j == line.DivByZeroAt) {
            // The walk raises the flag; its values are the program's.
            WalkPoint(i, j, point, normal);
        } else {
            for (int k = 0; k < 3; ++k)
                point[static_cast<size_t>(k)] = values[static_cast<size_t>(k)][static_cast<size_t>(j)];
            if (derivatives_ != nullptr) {
                std::array<double, 6> d{};
                for (int k = 0; k < 6; ++k)
                    d[static_cast<size_t>(k)] = values[static_cast<size_t>(3 + k)][static_cast<size_t>(j)];
                SaveNormalFromDerivatives(d, normal);
            }
        }
        visit(j, point, withNormal);
    }
    // From the first point the program could not give on, the walk goes on:
    // it raises the fault there, as the point-by-point writer would.
    for (int j = good; j < nj_; ++j) {
        WalkPoint(i, j, point, normal);
        visit(j, point, withNormal);
    }
}
