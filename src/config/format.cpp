// The number writers of the mesh and sample files: the characters of "%10lf"
// and "%-4d" without the cost of a format string parsed for every number.
#include <charconv>
#include <cstring>

#include "config/config.h"

namespace {

constexpr int RealWidth = 10;     // of "%10lf"
constexpr int RealDecimals = 6;   // of "%lf"

}  // namespace

char* CfgWriteReal(char* out, double value)
{
    // The conversion is exact, as printf's is: the binary value rounded once
    // to six decimals, ties to even, the sign of -0.0 and of anything that
    // rounds to zero kept; "inf", "nan" and "-nan" are spelled as printf does.
    char digits[CfgRealTextMax];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, RealDecimals);
    const int length = static_cast<int>(result.ptr - digits);
    for (int pad = length; pad < RealWidth; ++pad) *out++ = ' ';
    std::memcpy(out, digits, static_cast<std::size_t>(length));
    return out + length;
}

char* CfgWriteInt(char* out, int value, int minWidth)
{
    char* const start = out;
    out = std::to_chars(out, out + CfgIntTextMax, value).ptr;
    while (out - start < minWidth) *out++ = ' ';
    return out;
}
