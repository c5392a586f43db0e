// The configuration file: finding it, and applying its lines to the table.
#include "config/config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Longest piece of a line read at once, its line end included.
constexpr int CfgPieceLength = 127;

// The path under which the file was found; set by CfgOpen, named by CfgError.
std::string foundPath;

// The messages of the error codes 1..6.
constexpr const char* CfgErrorMessages[] = {
    "Only Name found\n",
    "Boolean type expected\n",
    "Integer type expected\n",
    "Real type expected\n",
    "String (within \") type expected\n",
    "No such set up option\n",
};

// A character "above the space": what keys and values are made of. Bytes of
// 128 and more count as blanks.
bool IsAboveSpace(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u > ' ' && u < 128;
}

// A character that ends a value: a control character other than a tab, or a
// byte of 128 and more.
bool EndsValue(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u < ' ' && u != '\t') || u >= 128;
}

// The configuration file name for the program path: the name after the last
// separator (a separator in the first position stays part of the name), cut
// at its first ".", with ".cfg" appended.
std::string CfgFileName(const char* programPath)
{
    std::string path = programPath;
    std::size_t start = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            start = i + 1;
    std::string name = path.substr(start);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".cfg";
}

// Finds and opens the file; none when there is none (a warning when warn).
DosFile CfgOpen(const std::string& name, bool warn)
{
    foundPath = DosSearchPath(name);
    DosFile file = foundPath.empty() ? nullptr : DosOpenRegular(foundPath, "r");
    if (file == nullptr && warn)
        std::fprintf(stderr, "Warning: No config. file (%s) found.\n", name.c_str());
    return file;
}

// Applies the lines of the file until one is wrong; 0, or its error code with
// its number in lineNumber.
int CfgApplyFile(std::FILE* file, const ConfigEntry* table, int rows, Config& config, int& lineNumber)
{
    char piece[CfgPieceLength + 1];
    lineNumber = 0;
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        ++lineNumber;
        if (char* comment = std::strchr(piece, ';'))
            *comment = '\0';
        bool blank = true;
        for (const char* c = piece; *c != '\0' && blank; ++c)
            blank = !IsAboveSpace(*c);
        if (!blank)
            if (int code = CfgApplyLine(piece, table, rows, config))
                return code;
    }
    return 0;
}

// The report of error code 1..6 on a line of the file found, line end included.
std::string CfgErrorText(int code, int lineNumber)
{
    char head[64];
    std::snprintf(head, sizeof head, " line %d]: ", lineNumber);
    std::string text = "Config. file error [" + foundPath + head;
    if (code >= 1 && code <= 6)
        text += CfgErrorMessages[code - 1];
    return text;
}

bool StartsWithIgnoringCase(const std::string& text, const char* word)
{
    std::size_t n = std::strlen(word);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// Reads value into the row's setting of config by its type; 0, or the type's error code.
int CfgSetValue(const ConfigEntry& row, Config& config, const std::string& value)
{
    void* const setting = row.Setting(config);
    switch (row.Type) {
    case CfgBool: {
        int16_t& flag = *static_cast<int16_t*>(setting);
        if (StartsWithIgnoringCase(value, "True"))
            flag = 1;
        else if (StartsWithIgnoringCase(value, "False"))
            flag = 0;
        else
            return 2;
        return 0;
    }
    case CfgInt:
        return CfgScanInt(value.c_str(), *static_cast<int16_t*>(setting)) ? 0 : 3;
    case CfgReal:
        return CfgScanReal(value.c_str(), *static_cast<double*>(setting)) ? 0 : 4;
    case CfgString: {
        std::size_t first = value.find('"');
        std::size_t last = value.rfind('"');
        if (first == std::string::npos || first == last)
            return 5;
        *static_cast<std::string*>(setting) = value.substr(first + 1, last - first - 1);
        return 0;
    }
    }
    return 6;
}

}  // namespace

void CfgRead(const char* programPath, const ConfigEntry* table, int rows, Config& config)
{
    const DosFile file = CfgOpen(CfgFileName(programPath), true);
    if (file == nullptr)
        return;
    int lineNumber = 0;
    if (int code = CfgApplyFile(file.get(), table, rows, config, lineNumber))
        CfgError(code, lineNumber);
}

int CfgReadQuietly(const char* programPath, const ConfigEntry* table, int rows, Config& config,
                   std::string& message)
{
    const DosFile file = CfgOpen(CfgFileName(programPath), false);
    if (file == nullptr)
        return 0;
    int lineNumber = 0;
    const int code = CfgApplyFile(file.get(), table, rows, config, lineNumber);
    if (code != 0)
        message = CfgErrorText(code, lineNumber);
    return code;
}

int CfgApplyLine(const char* line, const ConfigEntry* table, int rows, Config& config)
{
    std::size_t n = 0;
    while (IsAboveSpace(line[n]))
        ++n;
    std::string key(line, n);
    while (line[n] != '\0' && !IsAboveSpace(line[n]))
        ++n;
    if (line[n] == '\0')
        return 1;
    std::size_t start = n;
    while (line[n] != '\0' && !EndsValue(line[n]))
        ++n;
    std::string value(line + start, n - start);

    for (int i = 0; i < rows; ++i) {
        const ConfigEntry& row = table[i];
        if (key == row.Name && row.Type >= CfgBool && row.Type <= CfgString)
            return CfgSetValue(row, config, value);
    }
    return 6;
}

void CfgParseLine(const char* line, const ConfigEntry* table, int rows, Config& config, int lineNumber)
{
    if (int code = CfgApplyLine(line, table, rows, config))
        CfgError(code, lineNumber);
}

void CfgError(int code, int lineNumber)
{
    std::fputs(CfgErrorText(code, lineNumber).c_str(), stderr);
    MainExit(99);
}
