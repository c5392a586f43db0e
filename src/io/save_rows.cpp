// The sample grid writer, with the sampling of one grid point that the
// polygon writer shares and the count question both writers ask.
#include <array>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "io/save_internal.h"
#include "ui/ui.h"

namespace {

// Both writers accept from 2 to this many samples in each direction.
constexpr int SaveMaxSamples = 100;

}  // namespace

void SaveGridPoint(const ExprTrees& trees, int i, int j, int ni, int nj,
                   const SamplingSettings& settings, Vec3& point)
{
    const double uMin = settings.UMin, uMax = settings.UMax;
    const double vMin = settings.VMin, vMax = settings.VMax;
    // Extreme bounds can overflow the span; that is a fault like any other
    // in the user's numbers, not a value to write.
    const double u = FpeCheck(uMin + (static_cast<double>(i) / (ni - 1)) * FpeCheck(uMax - uMin));
    const double v = FpeCheck(vMin + (static_cast<double>(j) / (nj - 1)) * FpeCheck(vMax - vMin));
    ExprSetParam(v, ExprParamV);
    ExprSetParam(u, ExprParamU);
    point[0] = ExprEval(trees[0]);
    point[1] = ExprEval(trees[1]);
    point[2] = ExprEval(trees[2]);
}

int SaveAskCount(const char* promptFormat)
{
    std::array<char, 64> prompt{};
    std::snprintf(prompt.data(), prompt.size(), promptFormat, SaveMaxSamples);
    // The answer stays in the buffer between tries, so a refused count is
    // there to be corrected.
    std::array<char, SaveNameSize> answer{};
    for (;;) {
        MsgReadLine(nullptr, true, prompt.data(), answer.data(), answer.size());
        answer.back() = '\0';
        int16_t count = 0;
        if (CfgScanInt(answer.data(), count) && count >= 2 && count <= SaveMaxSamples) return count;
    }
}

void SaveWriteRows(std::FILE* file, const ExprTrees& trees, const SamplingSettings& settings,
                   int nu, int nv)
{
    // Lines are built by the number writers and written whole, without
    // printf's format parsing: the same bytes "%d %d\n" and "%10lf" give.
    std::array<char, 3 * (CfgRealTextMax + 1)> line;
    char* out = CfgWriteInt(line.data(), nu);
    *out++ = ' ';
    out = CfgWriteInt(out, nv);
    *out++ = '\n';
    std::fwrite(line.data(), 1, static_cast<std::size_t>(out - line.data()), file);
    SaveGridRows grid(trees, nullptr, settings, nu, nv);
    for (int i = 0; i < nu; ++i) {
        grid.Visit(i, [&](int, const Vec3& point, const Vec3*) {
            out = line.data();
            for (const double coordinate : point) {
                out = CfgWriteReal(out, coordinate);
                *out++ = ' ';
            }
            out[-1] = '\n';  // "%10lf %10lf %10lf\n"
            std::fwrite(line.data(), 1, static_cast<std::size_t>(out - line.data()), file);
        });
        std::fputs("\n", file);
    }
}

void SaveRowFile(const SurfaceState& surface, const SamplingSettings& settings)
{
    const std::string name = SaveFileName(SaveAskName(), ".row");
    if (name.empty()) return;
    // A name that cannot be written is refused before the questions; the
    // file itself is made only once they are answered, so that nothing is
    // left beside it when the program ends during them.
    if (!DosCanReplace(name)) {
        MsgWait(SaveCreateFailed);
        return;
    }
    const int nu = SaveAskCount("# U Samples [2..%d]:");
    const int nv = SaveAskCount("# V Samples [2..%d]:");
    // A fault in the user's expression unwinds through here to the main
    // loop, and the old files stay.
    SaveWithMatrix(name, surface.ViewMat,
                   [&](std::FILE* file) { SaveWriteRows(file, surface.Trees, settings, nu, nv); });
}
