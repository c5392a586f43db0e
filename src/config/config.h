// The settings, the configuration table and file, the listing of the values
// in force, and the number readers and writers of every text format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- settings
// Named like their configuration keys. The frame owns one Config for the
// whole run: the configuration file sets it at start, Set Parameters and Get
// Function change the sampling settings.

// How the surface is sampled and drawn: these always travel together, from
// the configuration to Set Parameters, Get Function, the drawing and the writers.
struct SamplingSettings {
    double UMin = -1.0;            // lower bound of u
    double UMax = 1.0;             // upper bound of u
    double VMin = -1.0;            // lower bound of v
    double VMax = 1.0;             // upper bound of v
    int16_t NumOfSamples = 50;     // samples along each iso-line, 2..1000
    int16_t NumOfIsoLines = 20;    // iso-lines in each direction, 2..100
    int16_t DblBuffer = 0;         // double buffering in Transform Func (0 = off)
};

// Every setting of the configuration file. The adapter goes to GrInit and the
// mouse switch to MouseSetInUse once, at start-up; the ui keeps them from there.
struct Config {
    SamplingSettings Sampling;
    int16_t GraphDriver = 0;       // adapter code, 0 = detect
    int16_t Mouse = 0;             // the mouse is used (0 = no)
};

// ---------------------------------------------------------------- configuration table

// Type codes of a configuration row.
enum CfgType : int16_t {
    CfgBool = 1,
    CfgInt = 2,
    CfgReal = 3,
    CfgString = 4,
};

// One row of the configuration table: key, the setting it sets, its type.
// Setting gives the address of that setting in a Config: an int16_t
// (CfgBool, CfgInt), a double (CfgReal) or a std::string (CfgString).
struct ConfigEntry {
    const char* Name;
    void* (*Setting)(Config& config);
    int16_t Type;
};

// The nine rows, in listing order, one per member of Config.
extern const ConfigEntry CfgTable[];
extern const int CfgTableSize;

// Finds the file named after programPath, applies its lines to config through the table.
void CfgRead(const char* programPath, const ConfigEntry* table, int rows, Config& config);
// Reads the file as CfgRead does, but silently when there is none, and
// returns the first wrong line instead of ending the program: 0, or its
// error code 1..6 with the report CfgError writes in message.
int CfgReadQuietly(const char* programPath, const ConfigEntry* table, int rows, Config& config,
                   std::string& message);
// Applies one line (already cut at ';' and not blank); 0, or the error code 1..6.
int CfgApplyLine(const char* line, const ConfigEntry* table, int rows, Config& config);
// Applies one line (already cut at ';' and not blank) or ends the program.
void CfgParseLine(const char* line, const ConfigEntry* table, int rows, Config& config, int lineNumber);
// Writes the message of code 1..6 for the line and ends the program with 99.
[[noreturn]] void CfgError(int code, int lineNumber);
// Writes the listing of the values in config to the error stream.
void CfgPrint(const ConfigEntry* table, int rows, const Config& config);

// ---------------------------------------------------------------- number readers
// Shared by every reader of numbers typed or stored as text.

// Reads a decimal integer (blanks, sign, digits) from the start of text into a
// 16-bit value; false when there is none or it does not fit.
bool CfgScanInt(const char* text, int16_t& value);
// Reads a decimal number (blanks, sign, digits, point, exponent) from the
// start of text; false when there is none or it is too large for a double.
// used, when given, receives the number of characters read, blanks included.
bool CfgScanReal(const char* text, double& value, std::size_t* used = nullptr);

// ---------------------------------------------------------------- number writers
// The fixed number formats of the mesh and sample writers, written without
// printf: exactly the characters "%10lf" and "%-4d" give. Each writes at out,
// adds no terminator and returns the end of what it wrote.

// Longest text of CfgWriteReal: sign, 309 digits of the largest double, point, 6 decimals.
constexpr std::size_t CfgRealTextMax = 317;
// Longest text of CfgWriteInt with a width up to 11.
constexpr std::size_t CfgIntTextMax = 11;

// value as "%10lf": rounded to six decimals, right-aligned in at least 10 characters.
char* CfgWriteReal(char* out, double value);
// value as "%-Nd" with N = minWidth (0..11): left-aligned, blanks after it; 0 gives "%d".
char* CfgWriteInt(char* out, int value, int minWidth = 0);
// value as "%*lf" with width (0 gives "%lf") when that reads back within a
// millionth of the magnitude of the numbers written with it (the power of ten
// at or above the largest of them and scale: the largest of a matrix row, of
// a pair of bounds) and is not a nonzero turned into zero; otherwise the shortest
// text that reads back as the same double, right-aligned in width. For the
// files the program loads again (the function file's bounds, the matrix file).
std::string CfgLoadableReal(double value, double scale, int width);
