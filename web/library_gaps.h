// The C++ library of Debian's emscripten (libc++ 13) lacks two C++20 pieces
// the program uses: std::bit_cast and std::to_chars of a double with a
// format. The page build includes this header before every source, in their
// place. The fixed format with a precision gives the characters of printf's
// "%.*f", which is what the program's callers hold it to.
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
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

}  // namespace std
#endif
