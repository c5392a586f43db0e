// The matrix file: the sixteen elements of a viewing matrix as text, one
// matrix row per line. This is the one writer and the one reader of the
// layout; Save Function, the sample and polygon writers and Transform Func's
// generic.mat all go through MatWriteFile, Get Function through MatReadFile.
#include "view/view.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "config/config.h"
#include "platform/platform.h"

namespace {

// Longest number text of a matrix file. "%12lf " of the largest double is
// 318 characters, so every element the writer gives fits, and the reader
// takes back whatever the writer wrote; the bound keeps both buffers fixed.
constexpr std::size_t MatWordLimit = 400;

// Length of the decimal number at the start of text (sign, digits, point,
// exponent), 0 when there is none: the part a "%lf" conversion would take.
std::size_t MatNumberLength(const char* text)
{
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (text[i] == '.') {
        ++i;
        while (std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        std::size_t j = i + 1;
        if (text[j] == '+' || text[j] == '-')
            ++j;
        if (std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return i;
}

// Reads the next white-space separated number of the file, as "%lf" does:
// leading white space skipped, the number taken from the start of the word.
// trailing is set when the word goes on after its number; such text would
// stop the next conversion, so the caller reads no further.
bool MatReadNumber(std::FILE* file, double& value, bool& trailing)
{
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(file);
    std::array<char, MatWordLimit + 1> word{};
    std::size_t length = 0;
    while (c != EOF && !std::isspace(c)) {
        if (length == MatWordLimit)
            return false;
        word[length++] = static_cast<char>(c);
        c = std::fgetc(file);
    }
    const std::size_t numberLength = MatNumberLength(word.data());
    if (numberLength == 0)
        return false;
    trailing = numberLength < length;
    word[numberLength] = '\0';
    return CfgScanReal(word.data(), value);
}

}  // namespace

bool MatWriteFile(const char* path, const Matrix4& M)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    DosFile out(std::fopen(path, "w"));
    if (out == nullptr)
        return false;
    for (const auto& row : M.m) {
        for (double element : row) {
            std::array<char, MatWordLimit + 1> text{};
            std::snprintf(text.data(), text.size(), "%12lf ", element);
            std::fputs(text.data(), out.get());
        }
        std::fputc('\n', out.get());
    }
    // A full disk leaves a file that cannot be read back: report it as one
    // that could not be created.
    return DosFileClose(out);
}

bool MatReadFile(const char* path, Matrix4& M)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const DosFile in(std::fopen(path, "r"));
    if (in == nullptr)
        return false;
    // Each number is stored as it is read; the first one that cannot be read
    // leaves it and all after it as the caller had them.
    for (auto& row : M.m) {
        for (double& element : row) {
            double value = 0.0;
            bool trailing = false;
            if (!MatReadNumber(in.get(), value, trailing))
                return false;
            element = value;
            if (trailing && &element != &M.m[3][3])
                return false;
        }
    }
    return true;
}
