// The number writers of the mesh and sample files: the characters of "%10lf"
// and "%-4d" without the cost of a format string parsed for every number.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "config/config.h"

namespace {

constexpr int RealWidth = 10;     // of "%10lf"
constexpr int RealDecimals = 6;   // of "%lf"
constexpr uint64_t Million = 1000000;  // 10^RealDecimals

// The digits of |value| with six decimals when |value| is below 2^44 (so
// that the result in millionths fits 64 bits), into digits; the length, or 0
// for any other value. The double is m * 2^-s exactly (s above 0 here), so
// m * 10^6 (under 2^73) shifted right by s, rounded half to even on the bits
// shifted out, is the exactly rounded result, as printf gives it. Nearly all
// numbers the writers see take this path, several times quicker than the
// general conversion.
int CfgFixedDigits(double value, char* digits)
{
    if (!(std::fabs(value) < 17592186044416.0)) return 0;  // 2^44; NaN fails too
    // |value| = mantissa * 2^-shift, read off the bits: a normal number has
    // the hidden bit and a biased exponent, a subnormal one neither.
    const uint64_t bits = std::bit_cast<uint64_t>(std::fabs(value));
    const int biased = static_cast<int>(bits >> 52);
    const uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t mantissa = biased == 0 ? stored : stored | (uint64_t{1} << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;  // above 8 below 2^44
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * Million;
    uint64_t rounded = 0;
    if (shift < 128) {
        const unsigned __int128 one = 1;
        const unsigned __int128 rest = scaled & ((one << shift) - 1);
        const unsigned __int128 half = one << (shift - 1);
        uint64_t quotient = static_cast<uint64_t>(scaled >> shift);
        if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
        rounded = quotient;
    }  // else: below 2^-74, six decimals of zero
    const uint64_t whole = rounded / Million;
    const uint64_t decimals = rounded % Million;
    char* out = std::to_chars(digits, digits + 20, whole).ptr;
    *out++ = '.';
    // The decimals from the last one back: a division by a constant ten is a
    // multiplication, where one by a changing place is not.
    auto rest = static_cast<uint32_t>(decimals);
    for (int place = RealDecimals - 1; place >= 0; --place) {
        out[place] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return static_cast<int>(out + RealDecimals - digits);
}

}  // namespace

char* CfgWriteReal(char* out, double value)
{
    // The conversion is exact, as printf's is: the binary value rounded once
    // to six decimals, ties to even, the sign of -0.0 and of anything that
    // rounds to zero kept; "inf", "nan" and "-nan" are spelled as printf does.
    char digits[CfgRealTextMax];
    int length = 0;
    if (std::signbit(value) && !std::isnan(value)) digits[length++] = '-';
    const int fixed = CfgFixedDigits(value, digits + length);
    if (fixed > 0) {
        length += fixed;
    } else {
        const std::to_chars_result result =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, RealDecimals);
        length = static_cast<int>(result.ptr - digits);
    }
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
