// The number writers against the C library's printf: every value of a table
// of hard cases and of a seeded sweep over bit patterns and magnitudes comes
// out character for character as "%10lf", "%-4d" and "%d" print it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "config/config.h"

namespace {

std::string Ours(double value)
{
    char text[CfgRealTextMax];
    return std::string(text, CfgWriteReal(text, value));
}

std::string Printf(double value)
{
    char text[CfgRealTextMax + 1];
    std::snprintf(text, sizeof text, "%10lf", value);
    return text;
}

std::string Ours(int value, int width)
{
    char text[CfgIntTextMax];
    return std::string(text, CfgWriteInt(text, value, width));
}

std::string Printf(int value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%-*d", width, value);
    return text;
}

double FromBits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FormatReal, HardCasesAsPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 123.456, -98765.4321,
        // Rounding to zero keeps the sign, as printf does.
        1e-7, -1e-7, 4.9e-7, -4.9e-7, 5e-7, -5e-7, 5.000001e-7, DBL_MIN, -DBL_MIN,
        DBL_TRUE_MIN, -DBL_TRUE_MIN,
        // Exact binary halfway cases round to even.
        0.0000005, 0.0000015, 0.0000025, 0.0078125, 0.0234375, 1.0000005, 2.5e-6,
        0.1234565, 0.1234575, 999999.9999995, 9999.9999995, 0.9999995, -0.9999995,
        std::ldexp(1.0, -7), std::ldexp(3.0, -8), std::ldexp(1.0, -20), std::ldexp(1.0, -21),
        // Carries through the digits, and widths past 10.
        9.9999995, 99.9999996, 999.9999999, 99.999999, 999.999, 1234567.0, -123456.0, 12345.5,
        // Huge values print every digit of the exact value.
        1e15, 1e16, 1e17, 1e22, 1e23, 9007199254740993.0, 1e300, -1e300, DBL_MAX, -DBL_MAX,
        std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 0.1, 0.2, 0.3, 1.0 / 3.0, -2.0 / 3.0,
        M_PI, -M_E,
        // Both sides of 2^-11, 2^44 and 2^-74, where the conversion changes its method.
        std::ldexp(1.0, -11), std::nextafter(std::ldexp(1.0, -11), 0.0), -std::ldexp(1.0, -11),
        std::ldexp(1.0, -11) + std::ldexp(1.0, -63), std::ldexp(1.0, -10) - std::ldexp(1.0, -63),
        std::ldexp(1.0, 44), std::nextafter(std::ldexp(1.0, 44), 0.0), -std::ldexp(1.0, 44),
        std::nextafter(std::ldexp(1.0, 44), 1e300), 17592186044415.5, 17592186044415.9999995,
        std::ldexp(1.0, -74), std::ldexp(1.0, -75), 1e-30, -1e-300,
        inf, -inf, std::nan(""), -std::nan(""),
    };
    for (double value : cases) EXPECT_EQ(Ours(value), Printf(value)) << std::hexfloat << value;
}

TEST(FormatReal, SweepOfBitPatternsAndMagnitudesAsPrintf)
{
    std::mt19937_64 random(20261223);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int> decimals(0, 9);
    for (int i = 0; i < 200000; ++i) {
        double value;
        switch (i % 4) {
        case 0:  // any bit pattern: every magnitude, subnormals, infinities and NaNs
            value = FromBits(random());
            break;
        case 1:  // magnitudes where six decimals matter, up to well past 2^44
            value = std::ldexp(static_cast<double>(random() >> 11) / 9007199254740992.0,
                               exponent(random) + (random() % 8 == 0 ? 30 : 0));
            if (random() & 1) value = -value;
            break;
        case 2: {  // near a multiple of 10^-d: rounding and carries
            const double step = std::pow(10.0, -decimals(random));
            const double near = std::round(static_cast<double>(random() % 2000001) - 1000000.0) * step;
            value = near + (static_cast<double>(random() % 3) - 1.0) * 5e-7;
            break;
        }
        default:  // neighbours of sixth-decimal halfway points
            value = (static_cast<double>(random() % 20000000) - 10000000.0) / 1e6 + 5e-7;
            for (int step = static_cast<int>(random() % 3); step > 0; --step)
                value = std::nextafter(value, (random() & 1) ? 1e300 : -1e300);
            break;
        }
        ASSERT_EQ(Ours(value), Printf(value)) << std::hexfloat << value;
    }
}

TEST(FormatInt, LeftAlignedAndPlainAsPrintf)
{
    const int cases[] = {0, 1, -1, 9, 10, 99, 999, 1000, 9999, 10000, 19601, 99999, -999, -1000,
                         32767, -32768, 2147483647, -2147483647 - 1};
    for (int width : {0, 4, 11})
        for (int value : cases) EXPECT_EQ(Ours(value, width), Printf(value, width)) << value;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int value = static_cast<int>(random()) >> (random() % 31);
        ASSERT_EQ(Ours(value, 4), Printf(value, 4)) << value;
        ASSERT_EQ(Ours(value, 0), Printf(value, 0)) << value;
    }
}

// The numbers of the files loaded again: six decimals wherever they keep the
// number to its row's magnitude, byte for byte as printf writes them; else
// the shortest text that reads back as the same double.
TEST(FormatLoadable, SixDecimalsWhereTheyKeepTheNumberElseItsShortestText)
{
    struct Case {
        double value, scale;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {0.1234567, 0.9, 0, "0.123457"},         // kept: six decimals lose less than a millionth of 1
        {-0.17730429150733407, 0.93, 12, "   -0.177304"},
        {0.0122435685, 0.9, 12, "    0.012244"},  // small beside a row of everyday size
        {0.0, 1e-9, 12, "    0.000000"},
        {-0.0, 0.0, 0, "-0.000000"},
        {1e300, 1e300, 0, nullptr},                // six decimals of a whole number: exact
        {1e-7, 3e-7, 0, "1e-07"},                  // a nonzero that would read as zero
        {-2.5e-9, 0.75, 0, "-2.5e-09"},            // even beside a large one
        {6.123233995736766e-17, 1.0, 12, "6.123233995736766e-17"},
        {1.5e-6, 3e-6, 12, "     1.5e-06"},        // read back as 2e-6: too far for its row
        {4.37101431132624e-07, 4.4e-7, 12, "4.37101431132624e-07"},
        {0.05123456789, 0.06, 0, "0.05123456789"}, // a row of small numbers keeps all their digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        char printed[CfgRealTextMax + 16];
        std::snprintf(printed, sizeof printed, "%*lf", c.width, c.value);
        const std::string text = CfgLoadableReal(c.value, c.scale, c.width);
        EXPECT_EQ(text, c.text != nullptr ? std::string(c.text) : std::string(printed));
        double back = 0.0;
        ASSERT_TRUE(CfgScanReal(text.c_str(), back));
        if (text != printed) {
            EXPECT_EQ(back, c.value);
        }
    }
}

}  // namespace
