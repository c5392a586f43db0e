// Any bytes as a function file, read strictly as the command line reads it.
// The reader either loads a whole surface, or names the line and the fault
// that stopped it; a surface it loads has three trees, increasing bounds and
// counts in their ranges, and each text it keeps (printed or as given) reads
// back as an expression, so that the file saved from it loads again.
#include <cstddef>
#include <cstdint>

#include "expr/expr.h"
#include "fuzz_file.h"
#include "io/io.h"
#include "params/params.h"

namespace {

using fuzz::Check;

fuzz::MemoryFile input;

void Release(SurfaceState& surface)
{
    for (ExprTree*& tree : surface.Trees) {
        ExprFree(tree);
        tree = nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FpeSetTrap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    input.Fill(data, size);
    SurfaceState surface;
    SamplingSettings settings;
    FunFileFault fault;
    if (!FunLoadStrictly(surface, settings, input.Name(), fault)) {
        Check(!fault.message.empty() && fault.line >= 0);
        Release(surface);
        return 0;
    }
    for (const ExprTree* tree : surface.Trees)
        Check(tree != nullptr);
    Check(settings.UMin < settings.UMax && settings.VMin < settings.VMax);
    Check(settings.NumOfIsoLines >= ParamMinIsoLines && settings.NumOfIsoLines <= ParamMaxIsoLines);
    Check(settings.NumOfSamples >= ParamMinSamples && settings.NumOfSamples <= ParamMaxSamples);

    FunCanonicalTexts(surface);
    for (const ExprText& text : surface.Texts) {
        ExprText again = text;
        ExprTree* tree = ExprParse(again);
        Check(tree != nullptr && ExprParseError() == 0);
        ExprFree(tree);
    }
    Release(surface);
    return 0;
}
