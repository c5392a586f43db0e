// The C++ library of Debian's emscripten (libc++ 13) lacks three C++20 pieces
// the program uses: std::bit_cast and std::to_chars of a double, with a
// format and in the shortest form. The page build includes this header before
// every source, in their place. The fixed format with a precision gives the
// characters of printf's "%.*f", which is what the program's callers hold it
// to; the shortest form is the fewest characters, fixed or scientific, that
// read back as the same double (fixed on a tie).
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
    return __builtin_bit_cast(To, from);
}

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision)
{
    if (format != chars_format::fixed || precision < 0)
        return {last, errc::invalid_argument};
    // The longest fixed double has 309 digits before the point.
    char text[320 + 64];
    const int length = std::snprintf(text, sizeof text, "%.*f", precision, value);
    if (length < 0 || length >= static_cast<int>(sizeof text) || length > last - first)
        return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc{}};
}

inline to_chars_result to_chars(char* first, char* last, double value)
{
    // The fewest decimals, and the fewest digits after the first, that read back.
    char fixed[400];
    char scientific[40];
    int fixedLength = 0;
    int scientificLength = 0;
    for (int decimals = 0; decimals <= 340; ++decimals) {
        fixedLength = std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
        if (std::strtod(fixed, nullptr) == value)
            break;
    }
    for (int digits = 0; digits <= 17; ++digits) {
        scientificLength = std::snprintf(scientific, sizeof scientific, "%.*e", digits, value);
        if (std::strtod(scientific, nullptr) == value)
            break;
    }
    const char* text = fixedLength <= scientificLength ? fixed : scientific;
    const int length = fixedLength <= scientificLength ? fixedLength : scientificLength;
    if (length < 0 || length > last - first)
        return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<size_t>(length));
    return {first + length, errc{}};
}

}  // namespace std
#endif
