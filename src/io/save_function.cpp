// The function file writer and the matrix file written beside every saved
// surface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "config/config.h"
#include "io/save_internal.h"
#include "ui/ui.h"

namespace {

// The reader skips a first line that begins with "#", so the header can say
// what the file is for whoever opens it in an editor.
constexpr char SaveFunHeader[] = "# Varilume surface: X, Y, Z, UMin, UMax, VMin, VMax, iso-lines, samples\n";

// Said when the function file cannot be created or written to the end.
constexpr char SaveFunFailed[] = "Cannt open Func. file";
// Said when the matrix file cannot be created or written to the end.
constexpr char SaveMatFailed[] = "Cannt open Mat. file";

}  // namespace

void SaveFunFile(const SurfaceState& surface, const SamplingSettings& settings)
{
    const ExprTexts& texts = surface.Texts;
    const std::string typed = SaveAskName();
    if (typed.empty()) return;
    const std::string name = SaveFileName(typed, ".fun");
    // Memory short is a failure like a full disk; the temporary goes with file.
    try {
        // Written beside the old file and put in its place only when whole.
        DosReplacingFile file(name, "w");
        if (!file) {
            MsgWait(SaveFunFailed);
            return;
        }
        std::fputs(SaveFunHeader, file.get());
        std::fprintf(file.get(), "%s\n%s\n%s\n", texts[0].data(), texts[1].data(), texts[2].data());
        // Each bound is kept to a millionth of its pair's magnitude.
        const double uScale = std::max(std::fabs(settings.UMin), std::fabs(settings.UMax));
        const double vScale = std::max(std::fabs(settings.VMin), std::fabs(settings.VMax));
        std::fprintf(file.get(), "%s\n%s\n%s\n%s\n", CfgLoadableReal(settings.UMin, uScale, 0).c_str(),
                     CfgLoadableReal(settings.UMax, uScale, 0).c_str(),
                     CfgLoadableReal(settings.VMin, vScale, 0).c_str(),
                     CfgLoadableReal(settings.VMax, vScale, 0).c_str());
        std::fprintf(file.get(), "%d\n%d\n", settings.NumOfIsoLines, settings.NumOfSamples);
        // A file cut short by a full disk cannot be loaded again: it is not
        // saved, and no matrix file goes beside it.
        if (!file.Commit()) {
            MsgWait(SaveFunFailed);
            return;
        }
    } catch (const std::bad_alloc&) {
        MsgWait(SaveFunFailed);
        return;
    }
    // The window names the surface's file, the one Get Function would load.
    PlatformSetTitle(name.c_str());
    // The matrix file takes the typed name, which the matrix rule cuts the
    // same way, so both files share their base name.
    SaveMatFile(typed, surface.ViewMat);
}

void SaveMatFile(const std::string& name, const Matrix4& viewMat)
{
    if (name.empty()) return;
    const std::string path = SaveFileName(name, ".mat");
    if (!MatWriteFile(path.c_str(), viewMat)) MsgWait(SaveMatFailed);
}

namespace {

// SaveWithMatrix without its message: the message to show, or none when both
// files were saved. The temporaries are gone when it returns, so that no
// message waits with one beside the old files.
const char* SaveWithMatrixQuietly(const std::string& name, const Matrix4& viewMat,
                                  const std::function<void(std::FILE*)>& write)
{
    DosReplacingFile file(name, "w");
    if (!file) return SaveCreateFailed;
    DosReplacingFile matrix(SaveFileName(name, ".mat"), "w");
    if (!matrix) return SaveMatFailed;
    try {
        write(file.get());
        MatWriteStream(matrix.get(), viewMat);
    } catch (const std::bad_alloc&) {
        // As a full disk: the old files stay, and the menu comes back.
        return SaveCreateFailed;
    }
    const DosReplacingFile* failed = DosCommitTogether(file, matrix);
    if (failed == nullptr) return nullptr;
    return failed == &matrix ? SaveMatFailed : SaveCreateFailed;
}

}  // namespace

void SaveWithMatrix(const std::string& name, const Matrix4& viewMat,
                    const std::function<void(std::FILE*)>& write)
{
    if (const char* failure = SaveWithMatrixQuietly(name, viewMat, write)) MsgWait(failure);
}
