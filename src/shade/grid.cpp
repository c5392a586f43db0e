// The grid of the shaded picture: the surface's points and exact unit
// normals, evaluated a row at a time by the compiled program.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "shade/shade.h"
#include "shade/shade_internal.h"

namespace {

using ShadeTreeHold = std::unique_ptr<ExprTree, decltype(&ExprFree)>;

// The six derivatives Xu, Xv, Yu, Yv, Zu, Zv; empty when one cannot be made.
std::vector<ShadeTreeHold> ShadeDerivatives(const ExprTrees& trees)
{
    std::vector<ShadeTreeHold> derivatives;
    ExprDeriveError();
    try {
        for (const ExprTree* tree : trees)
            for (const int letter : {ExprParamU, ExprParamV})
                derivatives.emplace_back(ExprDerive(tree, letter), &ExprFree);
    } catch (const MainJumpPoint&) {
        // A fault in folding a constant of a derivative: the neighbours give
        // the normals instead.
        FpeTakeMessage();
        derivatives.clear();
    }
    const bool failed = ExprDeriveError() != 0 ||
                        std::any_of(derivatives.begin(), derivatives.end(), [](const ShadeTreeHold& d) { return !d; });
    ExprEvalError();
    if (failed)
        derivatives.clear();
    return derivatives;
}

bool ShadeUsesOnlyUAndV(std::span<const ExprTree* const> trees)
{
    for (const ExprTree* tree : trees)
        for (int letter = 0; letter < 26; ++letter)
            if (letter != ExprParamU && letter != ExprParamV && ExprHasParam(tree, letter) != 0)
                return false;
    return true;
}

// The values of a set of trees along one row of the grid, and which points
// gave them: by the compiled program where it can be made, else by the walk.
class ShadeRowEvaluator {
public:
    explicit ShadeRowEvaluator(std::vector<const ExprTree*> trees) : trees_(std::move(trees))
    {
        ExprProgram program;
        if (!trees_.empty() && ShadeUsesOnlyUAndV(trees_) && program.Compile(trees_))
            program_ = std::move(program);
    }
    bool Compiled() const { return program_.has_value(); }

    // values[k * n + i] is tree k at point i; good[i] whether point i gave them.
    void Row(double v, std::span<const double> u, std::vector<double>& values, std::vector<uint8_t>& good)
    {
        const std::size_t n = u.size();
        values.assign(trees_.size() * n, 0.0);
        good.assign(n, 0);
        if (program_)
            RowCompiled(v, u, values, good);
        else
            RowWalked(v, u, values, good);
    }

private:
    // A point that faults is skipped and the line goes on after it.
    void RowCompiled(double v, std::span<const double> u, std::vector<double>& values, std::vector<uint8_t>& good)
    {
        ExprParams params{};
        params[ExprParamV] = v;
        const std::size_t n = u.size();
        std::size_t start = 0;
        while (start < n) {
            const ExprLineResult result = program_->EvalLine(params, ExprParamU, u.subspan(start));
            const auto done = static_cast<std::size_t>(result.FaultAt);
            for (std::size_t k = 0; k < trees_.size(); ++k) {
                const std::span<const double> computed = program_->Values(static_cast<int>(k));
                std::copy(computed.begin(), computed.begin() + static_cast<std::ptrdiff_t>(done),
                          values.begin() + static_cast<std::ptrdiff_t>(k * n + start));
            }
            std::fill(good.begin() + static_cast<std::ptrdiff_t>(start),
                      good.begin() + static_cast<std::ptrdiff_t>(start + done), 1);
            start += done + 1;
        }
    }

    void RowWalked(double v, std::span<const double> u, std::vector<double>& values, std::vector<uint8_t>& good)
    {
        const std::size_t n = u.size();
        for (std::size_t i = 0; i < n; ++i) {
            ExprSetParam(v, ExprParamV);
            ExprSetParam(u[i], ExprParamU);
            try {
                for (std::size_t k = 0; k < trees_.size(); ++k)
                    values[k * n + i] = ExprEval(trees_[k]);
                good[i] = 1;
            } catch (const MainJumpPoint&) {
                FpeTakeMessage();
            }
        }
        ExprEvalError();
    }

    std::vector<const ExprTree*> trees_;
    std::optional<ExprProgram> program_;
};

// The parameter values of the grid's points along one direction.
std::vector<double> ShadeGridValues(double low, double high, int count)
{
    std::vector<double> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = low + (static_cast<double>(i) / (count - 1)) * (high - low);
    return values;
}

using ShadeNormal = std::array<double, 3>;

// The unit vector along n; false when n is zero or not finite.
bool ShadeUnit(ShadeNormal& n)
{
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    for (double& c : n)
        c /= length;
    return std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]);
}

ShadeNormal ShadeCross(const ShadeNormal& a, const ShadeNormal& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Fills the rows of the grid from first to last - 1.
void ShadeSampleRows(ShadeRowEvaluator positions, std::optional<ShadeRowEvaluator> slopes, std::span<const double> u,
                     std::span<const double> v, std::atomic<int>& nextRow, ShadeGrid& grid)
{
    std::vector<double> p, d;
    std::vector<uint8_t> pGood, dGood;
    const std::size_t n = u.size();
    for (int j = nextRow++; j < grid.nv; j = nextRow++) {
        positions.Row(v[static_cast<std::size_t>(j)], u, p, pGood);
        if (slopes)
            slopes->Row(v[static_cast<std::size_t>(j)], u, d, dGood);
        for (std::size_t i = 0; i < n; ++i) {
            ShadePoint& point = grid.points[static_cast<std::size_t>(j) * n + i];
            point = ShadePoint{};
            if (pGood[i] == 0)
                continue;
            point.good = true;
            point.x = ShadeToFloat(p[i]);
            point.y = ShadeToFloat(p[n + i]);
            point.z = ShadeToFloat(p[2 * n + i]);
            if (!slopes || dGood[i] == 0)
                continue;
            ShadeNormal normal = ShadeCross({d[i], d[2 * n + i], d[4 * n + i]}, {d[n + i], d[3 * n + i], d[5 * n + i]});
            if (ShadeUnit(normal)) {
                point.nx = static_cast<float>(normal[0]);
                point.ny = static_cast<float>(normal[1]);
                point.nz = static_cast<float>(normal[2]);
            }
        }
    }
}

ShadeNormal ShadePosition(const ShadePoint& p)
{
    return {p.x, p.y, p.z};
}

// A normal from the quads around point (i, j), for the points that have none:
// the cross product of each quad's diagonals points along Pu x Pv.
void ShadeNeighbourNormal(ShadeGrid& grid, int i, int j)
{
    ShadeNormal sum{};
    for (int qj = j - 1; qj <= j; ++qj)
        for (int qi = i - 1; qi <= i; ++qi) {
            if (qi < 0 || qj < 0 || qi + 1 >= grid.nu || qj + 1 >= grid.nv)
                continue;
            const ShadePoint& a = grid.At(qi, qj);
            const ShadePoint& b = grid.At(qi + 1, qj);
            const ShadePoint& c = grid.At(qi + 1, qj + 1);
            const ShadePoint& d = grid.At(qi, qj + 1);
            if (!a.good || !b.good || !c.good || !d.good)
                continue;
            const ShadeNormal pa = ShadePosition(a), pb = ShadePosition(b), pc = ShadePosition(c), pd = ShadePosition(d);
            ShadeNormal face = ShadeCross({pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]},
                                          {pd[0] - pb[0], pd[1] - pb[1], pd[2] - pb[2]});
            if (ShadeUnit(face))
                for (int k = 0; k < 3; ++k)
                    sum[static_cast<std::size_t>(k)] += face[static_cast<std::size_t>(k)];
        }
    if (!ShadeUnit(sum))
        return;
    ShadePoint& point = grid.points[static_cast<std::size_t>(j) * grid.nu + i];
    point.nx = static_cast<float>(sum[0]);
    point.ny = static_cast<float>(sum[1]);
    point.nz = static_cast<float>(sum[2]);
}

}  // namespace

void ShadeSampleGrid(const ExprTrees& trees, const SamplingSettings& settings, int nu, int nv, ShadeGrid& grid)
{
    grid.nu = nu;
    grid.nv = nv;
    grid.points.assign(static_cast<std::size_t>(nu) * nv, ShadePoint{});
    const std::vector<double> u = ShadeGridValues(settings.UMin, settings.UMax, nu);
    const std::vector<double> v = ShadeGridValues(settings.VMin, settings.VMax, nv);

    ShadeRowEvaluator positions({trees[0], trees[1], trees[2]});
    const std::vector<ShadeTreeHold> derivatives = ShadeDerivatives(trees);
    std::optional<ShadeRowEvaluator> slopes;
    if (!derivatives.empty()) {
        std::vector<const ExprTree*> slopeTrees;
        for (const ShadeTreeHold& d : derivatives)
            slopeTrees.push_back(d.get());
        slopes.emplace(slopeTrees);
    }

    // Compiled rows touch nothing shared, so they are spread over the cores,
    // each thread with copies of the programs; walked rows go one by one.
    std::atomic<int> nextRow{0};
    const bool compiled = positions.Compiled() && (!slopes || slopes->Compiled());
    std::vector<std::thread> helpers;
    if (compiled && static_cast<long long>(nu) * nv >= ShadeThreadedGridPoints) {
        const int threads = std::min(ShadeThreadCount(0), nv);
        try {
            for (int t = 1; t < threads; ++t)
                helpers.emplace_back(ShadeSampleRows, positions, slopes, std::span<const double>(u),
                                     std::span<const double>(v), std::ref(nextRow), std::ref(grid));
        } catch (const std::system_error&) {
        }
    }
    ShadeSampleRows(positions, slopes, u, v, nextRow, grid);
    for (std::thread& helper : helpers)
        helper.join();

    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const ShadePoint& point = grid.At(i, j);
            if (point.good && point.nx == 0.0f && point.ny == 0.0f && point.nz == 0.0f)
                ShadeNeighbourNormal(grid, i, j);
        }
}
