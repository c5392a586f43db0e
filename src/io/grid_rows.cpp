// The grid of the sample and polygon writers, a row at a time: one compiled
// program of the surface (and of its derivatives for the normals) runs over
// each row, rows ahead on other cores when the program is long, and the
// point-by-point walk is taken only where it would raise something, so that a
// fault, its message, the points written before it and the division flag are
// exactly those of SaveGridPoint and SaveUnitNormal.
#include <array>
#include <cmath>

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
    ExprProgram program;
    if (!program.Compile(std::span<const ExprTree* const>(all.data(), count)))
        return;

    // The parameters as SaveGridPoint computes them; from the first that is
    // not finite on, the walk raises its fault.
    const double vSpan = settings.VMax - settings.VMin;
    for (int j = 0; j < nj && std::isfinite(vSpan); ++j) {
        const double v = settings.VMin + (static_cast<double>(j) / (nj - 1)) * vSpan;
        if (!std::isfinite(v))
            break;
        v_.push_back(v);
    }
    const double uSpan = settings.UMax - settings.UMin;
    std::vector<ExprLineJob> jobs;
    for (int i = 0; i < ni; ++i) {
        const double u = settings.UMin + (static_cast<double>(i) / (ni - 1)) * uSpan;
        const bool usable = std::isfinite(uSpan) && std::isfinite(u);
        jobs.push_back(ExprLineJob{ExprParamU, u, ExprParamV,
                                   usable ? std::span<const double>(v_) : std::span<const double>()});
    }
    rows_.emplace(program, std::move(jobs));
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
    int good = 0;
    if (rows_) {
        const ExprEvaluatedLine& row = rows_->Line(i);
        const auto& values = row.Values;
        good = row.Result.FaultAt;
        for (int j = 0; j < good; ++j) {
            const auto at = static_cast<size_t>(j);
            if (j == row.Result.DivByZeroAt) {
                // The walk raises the flag; its values are the program's.
                WalkPoint(i, j, point, normal);
            } else {
                point = Vec3{values[0][at], values[1][at], values[2][at]};
                if (derivatives_ != nullptr) {
                    const std::array<double, 6> d{values[3][at], values[4][at], values[5][at],
                                                  values[6][at], values[7][at], values[8][at]};
                    SaveNormalFromDerivatives(d, normal);
                }
            }
            visit(j, point, withNormal);
        }
    }
    // From the first point the program could not give on, the walk goes on:
    // it raises the fault there, as the point-by-point writer would.
    for (int j = good; j < nj_; ++j) {
        WalkPoint(i, j, point, normal);
        visit(j, point, withNormal);
    }
}
