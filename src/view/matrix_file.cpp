// The matrix file: the sixteen elements of a viewing matrix as text, one
// matrix row per line. This is the one writer and the one reader of the
// layout; Save Function, the sample and polygon writers and Transform Func's
// generic.mat all go through MatWriteFile, Get Function through MatReadFile.
#include "view/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "config/config.h"
#include "platform/platform.h"

namespace {

// Each element stands right-aligned in this many characters, a blank after it.
constexpr int MatElementWidth = 12;

// A matrix file holds sixteen numbers and white space; more than this is
// not read, since no matrix the writer writes comes near it.
constexpr std::size_t MatFileLimit = 1 << 20;

// The text of the file, up to the limit.
std::string MatReadText(std::FILE* file)
{
    std::string text;
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    while (text.size() < MatFileLimit && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        text.append(chunk.data(), got);
    return text;
}

}  // namespace

void MatWriteStream(std::FILE* file, const Matrix4& M)
{
    for (const auto& row : M.m) {
        // Each element is kept to a millionth of its row's magnitude.
        double scale = 0.0;
        for (double element : row)
            scale = std::max(scale, std::fabs(element));
        for (double element : row)
            std::fprintf(file, "%s ", CfgLoadableReal(element, scale, MatElementWidth).c_str());
        std::fputc('\n', file);
    }
}

bool MatWriteFile(const char* path, const Matrix4& M)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // Written beside the old file and put in its place only when whole.
    DosReplacingFile out(path, "w");
    if (!out)
        return false;
    // A full disk (or memory short) would leave a file that cannot be read
    // back: the old one stays, and the save is reported as one that could
    // not be created.
    try {
        MatWriteStream(out.get(), M);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return out.Commit();
}

bool MatReadFile(const char* path, Matrix4& M)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const DosFile in = DosOpenRegular(path, "r");
    if (in == nullptr)
        return false;
    // The numbers are read one after the other as repeated "%lf" conversions
    // read them: white space skipped, each number stored as soon as it is
    // read; the first text that is no number leaves its element and all after
    // it as the caller had them.
    const std::string text = MatReadText(in.get());
    const char* at = text.c_str();
    for (auto& row : M.m) {
        for (double& element : row) {
            std::size_t used = 0;
            if (!CfgScanReal(at, element, &used))
                return false;
            at += used;
        }
    }
    return true;
}
