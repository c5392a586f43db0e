// The function file writer and the matrix file written beside every saved
// surface.
#include <cstdio>
#include <string>

#include "io/save_internal.h"
#include "ui/ui.h"

namespace {

// The reader skips a first line that begins with "#", so the header can say
// what the file is for whoever opens it in an editor.
constexpr char SaveFunHeader[] = "# Varilume surface: X, Y, Z, UMin, UMax, VMin, VMax, iso-lines, samples\n";

// Said when the function file cannot be created or written to the end.
constexpr char SaveFunFailed[] = "Cannt open Func. file";

}  // namespace

void SaveFunFile(const SurfaceState& surface, const SamplingSettings& settings)
{
    const ExprTexts& texts = surface.Texts;
    const std::string typed = SaveAskName();
    if (typed.empty()) return;
    const std::string name = SaveFileName(typed, ".fun");
    {
        // Written beside the old file and put in its place only when whole.
        DosReplacingFile file(name, "w");
        if (!file) {
            MsgWait(SaveFunFailed);
            return;
        }
        std::fputs(SaveFunHeader, file.get());
        std::fprintf(file.get(), "%s\n%s\n%s\n", texts[0].data(), texts[1].data(), texts[2].data());
        std::fprintf(file.get(), "%lf\n%lf\n%lf\n%lf\n", settings.UMin, settings.UMax,
                     settings.VMin, settings.VMax);
        std::fprintf(file.get(), "%d\n%d\n", settings.NumOfIsoLines, settings.NumOfSamples);
        // A file cut short by a full disk cannot be loaded again: it is not
        // saved, and no matrix file goes beside it.
        if (!file.Commit()) {
            MsgWait(SaveFunFailed);
            return;
        }
    }
    // The matrix file takes the typed name, which the matrix rule cuts the
    // same way, so both files share their base name.
    SaveMatFile(typed, surface.ViewMat);
}

void SaveMatFile(const std::string& name, const Matrix4& viewMat)
{
    if (name.empty()) return;
    const std::string path = SaveFileName(name, ".mat");
    if (!MatWriteFile(path.c_str(), viewMat)) MsgWait("Cannt open Mat. file");
}
