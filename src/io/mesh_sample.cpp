// The grid of a mesh, sampled a row at a time by compiled programs: one for
// X, Y and Z, whose first fault ends the export with the place it happened,
// and one for the six derivatives, whose faults only cost the exact normals.
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "io/mesh_internal.h"

namespace {

// The parameters of count rows from low to high; a closed direction spreads
// its count over the whole period and adds one at high for its seam. False
// with the fault's message when a bound or the span is not finite.
bool MeshParameters(double low, double high, int count, bool closed, std::vector<double>& values,
                    std::string& message)
{
    values.clear();
    const int steps = closed ? count : count - 1;
    try {
        const double span = FpeCheck(high - low);
        for (int i = 0; i <= steps; ++i)
            values.push_back(FpeCheck(low + (static_cast<double>(i) / steps) * span));
    } catch (const MainJumpPoint&) {
        const char* fault = FpeTakeMessage();
        message = fault != nullptr ? fault : MeshUnnamedFault;
        return false;
    }
    return true;
}

// The message of the fault the walk raises at (u, v) for the trees, in the
// order they were compiled.
std::string MeshWalkFault(std::span<const ExprTree* const> trees, double u, double v)
{
    ExprSetParam(v, ExprParamV);
    ExprSetParam(u, ExprParamU);
    try {
        for (const ExprTree* tree : trees)
            ExprEval(tree);
    } catch (const MainJumpPoint&) {
        const char* fault = FpeTakeMessage();
        ExprEvalError();
        return fault != nullptr ? fault : MeshUnnamedFault;
    }
    ExprEvalError();
    return MeshUnnamedFault;
}

// Runs program over every row of the grid, handing each row's values to take;
// false at the first fault, with where it is; a division by zero is kept as
// the first place of one and the rows go on.
struct MeshRowFault {
    bool fault = false, divide = false;
    int i = 0, j = 0;
    int divideI = 0, divideJ = 0;
};
template <typename Take>
MeshRowFault MeshRunRows(const ExprProgram& program, const std::vector<double>& u, const std::vector<double>& v,
                         Take take)
{
    std::vector<ExprLineJob> jobs;
    jobs.reserve(u.size());
    for (const double value : u)
        jobs.push_back(ExprLineJob{ExprParamU, value, ExprParamV, std::span<const double>(v)});
    ExprLinesAhead rows(program, std::move(jobs));
    MeshRowFault fault;
    for (int i = 0; i < static_cast<int>(u.size()); ++i) {
        const ExprEvaluatedLine& row = rows.Line(i);
        if (!fault.divide && row.Result.DivByZeroAt < row.Result.FaultAt) {
            fault.divide = true;
            fault.divideI = i;
            fault.divideJ = row.Result.DivByZeroAt;
        }
        if (row.Result.FaultAt < static_cast<int>(v.size())) {
            fault.fault = true;
            fault.i = i;
            fault.j = row.Result.FaultAt;
            return fault;
        }
        take(i, row.Values);
    }
    return fault;
}

}  // namespace

bool MeshSampleGrid(const ExprTrees& trees, const SaveDerivatives* derivatives, const SamplingSettings& settings,
                    int nu, int nv, bool closedU, bool closedV, MeshGrid& grid, MeshSampleFault& fault,
                    std::vector<std::string>& warnings)
{
    grid = MeshGrid{};
    std::vector<double> u, v;
    if (!MeshParameters(settings.UMin, settings.UMax, nu, closedU, u, fault.message) ||
        !MeshParameters(settings.VMin, settings.VMax, nv, closedV, v, fault.message)) {
        fault.fault = true;
        fault.u = settings.UMin;
        fault.v = settings.VMin;
        return false;
    }
    const int sampledU = static_cast<int>(u.size()), sampledV = static_cast<int>(v.size());
    const std::size_t count = static_cast<std::size_t>(sampledU) * sampledV;

    const std::array<const ExprTree*, 3> xyz{trees[0], trees[1], trees[2]};
    ExprProgram program;
    if (!program.Compile(xyz)) {
        fault.fault = true;
        fault.message = MeshWalkFault(xyz, u[0], v[0]);
        fault.u = u[0];
        fault.v = v[0];
        return false;
    }
    grid.points.resize(count);
    const MeshRowFault pointFault = MeshRunRows(program, u, v, [&](int i, const auto& values) {
        for (int j = 0; j < sampledV; ++j) {
            const auto at = static_cast<std::size_t>(j);
            grid.points[static_cast<std::size_t>(i) * sampledV + at] = Vec3{values[0][at], values[1][at],
                                                                            values[2][at]};
        }
    });
    if (pointFault.fault || pointFault.divide) {
        fault.fault = true;
        const int i = pointFault.fault ? pointFault.i : pointFault.divideI;
        const int j = pointFault.fault ? pointFault.j : pointFault.divideJ;
        fault.message = pointFault.fault ? MeshWalkFault(xyz, u[static_cast<std::size_t>(i)],
                                                         v[static_cast<std::size_t>(j)])
                                         : MeshDivByZero;
        fault.u = u[static_cast<std::size_t>(i)];
        fault.v = v[static_cast<std::size_t>(j)];
        grid.points.clear();
        return false;
    }

    if (derivatives != nullptr) {
        std::array<const ExprTree*, 6> six{};
        for (int k = 0; k < 3; ++k) {
            six[static_cast<std::size_t>(2 * k)] = derivatives->du[k].get();
            six[static_cast<std::size_t>(2 * k + 1)] = derivatives->dv[k].get();
        }
        ExprProgram slopes;
        grid.normals.resize(count);
        grid.normalUsable.assign(count, 0);
        MeshRowFault slopeFault;
        if (slopes.Compile(six)) {
            slopeFault = MeshRunRows(slopes, u, v, [&](int i, const auto& values) {
                for (int j = 0; j < sampledV; ++j) {
                    const auto at = static_cast<std::size_t>(j);
                    const double a0 = values[0][at], b0 = values[1][at], a1 = values[2][at];
                    const double b1 = values[3][at], a2 = values[4][at], b2 = values[5][at];
                    const Vec3 n{a1 * b2 - a2 * b1, a2 * b0 - a0 * b2, a0 * b1 - a1 * b0};
                    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    const std::size_t k = static_cast<std::size_t>(i) * sampledV + at;
                    if (length > 0.0 && std::isfinite(length)) {
                        grid.normals[k] = Vec3{n[0] / length, n[1] / length, n[2] / length};
                        grid.normalUsable[k] = 1;
                    }
                }
            });
        } else {
            slopeFault.fault = true;
        }
        if (slopeFault.fault || slopeFault.divide) {
            const int i = slopeFault.fault ? slopeFault.i : slopeFault.divideI;
            const int j = slopeFault.fault ? slopeFault.j : slopeFault.divideJ;
            fault.derivativeFault = true;
            fault.derivativeU = u[static_cast<std::size_t>(i)];
            fault.derivativeV = v[static_cast<std::size_t>(j)];
            fault.derivativeMessage = slopeFault.fault ? MeshWalkFault(six, fault.derivativeU, fault.derivativeV)
                                                       : MeshDivByZero;
            grid.normals.clear();
            grid.normalUsable.clear();
        }
    }

    grid.nu = nu;
    grid.nv = nv;
    grid.u = std::move(u);
    grid.v = std::move(v);
    MeshFindSeams(grid, sampledU, sampledV, closedU, closedV, warnings);
    return true;
}
