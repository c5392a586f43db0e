// Reading numbers from the start of a text the way the program's formats
// expect: a plain decimal integer, or a decimal number with an optional
// point and exponent. Forms the C library would also accept ("inf", "nan",
// hexadecimal) are no numbers here, nor is a value too large for its type.
#include "config/config.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the run of digits at text.
std::size_t DigitRun(const char* text)
{
    std::size_t n = 0;
    while (IsDigit(text[n]))
        ++n;
    return n;
}

// Skips leading blanks (the number starts there: start) and a sign; the
// position of the first digit or point.
std::size_t SkipBlanksAndSign(const char* text, std::size_t& start)
{
    std::size_t n = 0;
    while (std::isspace(static_cast<unsigned char>(text[n])))
        ++n;
    start = n;
    if (text[n] == '+' || text[n] == '-')
        ++n;
    return n;
}

}  // namespace

bool CfgScanInt(const char* text, int16_t& value)
{
    std::size_t start = 0;
    std::size_t n = SkipBlanksAndSign(text, start);
    std::size_t digits = DigitRun(text + n);
    if (digits == 0)
        return false;
    errno = 0;
    std::string number(text + start, n + digits - start);
    long parsed = std::strtol(number.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < std::numeric_limits<int16_t>::min() ||
        parsed > std::numeric_limits<int16_t>::max())
        return false;
    value = static_cast<int16_t>(parsed);
    return true;
}

bool CfgScanReal(const char* text, double& value, std::size_t* used)
{
    std::size_t start = 0;
    std::size_t n = SkipBlanksAndSign(text, start);
    std::size_t whole = DigitRun(text + n);
    n += whole;
    std::size_t fraction = 0;
    if (text[n] == '.') {
        fraction = DigitRun(text + n + 1);
        n += 1 + fraction;
    }
    if (whole + fraction == 0)
        return false;
    // An exponent counts only when digits follow it, as the C library reads it.
    if (text[n] == 'e' || text[n] == 'E') {
        std::size_t e = n + 1;
        if (text[e] == '+' || text[e] == '-')
            ++e;
        std::size_t exponent = DigitRun(text + e);
        if (exponent > 0)
            n = e + exponent;
    }
    errno = 0;
    std::string number(text + start, n - start);
    double parsed = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && (parsed == HUGE_VAL || parsed == -HUGE_VAL))
        return false;
    value = parsed;
    if (used != nullptr)
        *used = n;
    return true;
}
