// The number writers of the mesh and sample files: the characters of "%10lf"
// and "%-4d" without the cost of a format string parsed for every number;
// and the numbers of the function and matrix files, which must load back.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"

namespace {

constexpr int RealWidth = 10;     // of "%10lf"
constexpr int RealDecimals = 6;   // of "%lf"
constexpr uint64_t Million = 1000000;  // 10^RealDecimals
constexpr double FixedLimit = 17592186044416.0;  // 2^44, under which six decimals are quick

// "00" to "99", two characters each: the digits are written two at a time.
constexpr char DigitPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A magnitude below 2^44 rounded to six decimals: its whole part and its
// millionths.
struct CfgFixed {
    uint64_t whole;
    uint32_t millionths;
};

// The magnitude rounded as printf rounds: the binary value exactly, once, to
// six decimals, ties to even. The double is mantissa * 2^-shift (the shift
// above 8 here).
CfgFixed CfgRoundFixed(double magnitude)
{
    // Read off the bits: a normal number has the hidden bit and a biased
    // exponent, a subnormal one neither.
    const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    const uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t mantissa = biased == 0 ? stored : stored | (uint64_t{1} << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    if (shift < 64) {
        // From 2^-11 up, every bit of the fraction is at or above 2^-63, so
        // the fraction times 2^64 is a whole number of 64 bits (the shift
        // drops the whole part); times 10^6 its high word is the millionths
        // cut down and its low word what was cut, so half is 2^63.
        const uint64_t whole = mantissa >> shift;
        const uint64_t fraction = mantissa << (64 - shift);
        const unsigned __int128 scaled = static_cast<unsigned __int128>(fraction) * Million;
        auto millionths = static_cast<uint64_t>(scaled >> 64);
        const auto cut = static_cast<uint64_t>(scaled);
        const uint64_t half = uint64_t{1} << 63;
        // Up past half, and at half to even; added, not branched on, as the
        // cut is as likely below half as above.
        millionths += static_cast<uint64_t>(cut > half) | (static_cast<uint64_t>(cut == half) & millionths & 1);
        if (millionths == Million) return {whole + 1, 0};
        return {whole, static_cast<uint32_t>(millionths)};
    }
    if (shift >= 128) return {0, 0};  // below 2^-74: six decimals of zero
    // Below 2^-11 (and zero): m * 10^6 (under 2^73) shifted right by the
    // shift, rounded on the bits shifted out.
    const unsigned __int128 one = 1;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * Million;
    const unsigned __int128 rest = scaled & ((one << shift) - 1);
    const unsigned __int128 half = one << (shift - 1);
    auto millionths = static_cast<uint64_t>(scaled >> shift);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    return {millionths / Million, static_cast<uint32_t>(millionths % Million)};
}

// The number of decimal digits of value; in the type of the value, as 32-bit
// arithmetic is quicker.
template <typename Unsigned>
int CfgDigitCount(Unsigned value)
{
    int count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

// The decimal digits of value into the characters before end, as many as it
// has; the pair loop never leaves a leading zero.
template <typename Unsigned>
void CfgPutDigits(char* end, Unsigned value)
{
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, &DigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(end - 2, &DigitPairs[2 * value], 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

// The six decimals of millionths below a million, leading zeros kept.
void CfgPutDecimals(char* out, uint32_t millionths)
{
    std::memcpy(out, &DigitPairs[2 * (millionths / 10000)], 2);
    std::memcpy(out + 2, &DigitPairs[2 * (millionths / 100 % 100)], 2);
    std::memcpy(out + 4, &DigitPairs[2 * (millionths % 100)], 2);
}

// Any value, through the library's exact conversion (which writes the sign
// and spells inf and nan as printf does), padded to the width.
char* CfgWriteRealAnySize(char* out, double value)
{
    char text[CfgRealTextMax];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, RealDecimals);
    const int length = static_cast<int>(result.ptr - text);
    for (int pad = length; pad < RealWidth; ++pad) *out++ = ' ';
    std::memcpy(out, text, static_cast<std::size_t>(length));
    return out + length;
}

}  // namespace

char* CfgWriteReal(char* out, double value)
{
    // Nearly every number the writers see is below 2^44 and is written here
    // straight into place; the rest (and inf and nan) take the general way.
    // Both are exact, as printf is: the binary value rounded once to six
    // decimals, ties to even, the sign of -0.0 and of anything that rounds to
    // zero kept.
    if (!(std::fabs(value) < FixedLimit)) return CfgWriteRealAnySize(out, value);
    const CfgFixed fixed = CfgRoundFixed(std::fabs(value));
    const int wholeDigits = CfgDigitCount(fixed.whole);
    const int negative = std::signbit(value) ? 1 : 0;
    const int length = negative + wholeDigits + 1 + RealDecimals;
    // Blanks over the whole width first: the text then covers all but the
    // padding, and no loop waits on the length.
    std::memset(out, ' ', RealWidth);
    out += length < RealWidth ? RealWidth - length : 0;
    *out = '-';
    out += negative + wholeDigits;
    CfgPutDigits(out, fixed.whole);
    *out++ = '.';
    CfgPutDecimals(out, fixed.millionths);
    return out + RealDecimals;
}

char* CfgWriteInt(char* out, int value, int minWidth)
{
    char* const start = out;
    // The magnitude in unsigned arithmetic, where that of INT_MIN fits.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    out += CfgDigitCount(magnitude);
    CfgPutDigits(out, magnitude);
    while (out - start < minWidth) *out++ = ' ';
    return out;
}

std::string CfgLoadableReal(double value, double scale, int width)
{
    std::string text(CfgRealTextMax + 16, '\0');
    text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%*lf", width, value)));
    // Six decimals keep every number of a row or pair to a millionth of its
    // magnitude (the power of ten at or above the largest of them) when that
    // is 1 or more, as it is for every view and every range of everyday size.
    // A number they turn into zero, or cut to fewer digits in a row of small
    // ones (a bound of 1e-7, a view scaled down many times), is written in
    // the shortest form that reads back as the same double, which the
    // readers take as well.
    const double largest = std::max(std::fabs(value), std::fabs(scale));
    const double magnitude = largest == 0.0 ? 0.0 : std::pow(10.0, std::ceil(std::log10(largest)));
    const double allowed = 1e-6 * magnitude;
    double back = 0.0;
    if (!std::isfinite(value) ||
        (CfgScanReal(text.c_str(), back) && (back != 0.0 || value == 0.0) && std::fabs(back - value) <= allowed))
        return text;
    char shortest[64];
    const std::to_chars_result result = std::to_chars(shortest, shortest + sizeof shortest, value);
    const std::string digits(shortest, result.ptr);
    const std::size_t padding = digits.size() < static_cast<std::size_t>(width) ? width - digits.size() : 0;
    return std::string(padding, ' ') + digits;
}
