// The global settings, the configuration table and file, and the listing of
// the values in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- settings
// One set for the whole run, named like their configuration keys. The
// configuration file sets them at start; Set Parameters and Get Function
// change the sampling settings.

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

// The sampling settings of the run; the frame hands them to the handlers.
extern SamplingSettings Sampling;
extern int16_t GraphDriver;     // adapter code, 0 = detect (replaced by the detected one)
extern int16_t Mouse;           // the mouse is used (0 = no)

// ---------------------------------------------------------------- configuration table

// Type codes of a configuration row.
enum CfgType : int16_t {
    CfgBool = 1,
    CfgInt = 2,
    CfgReal = 3,
    CfgString = 4,
};

// One row of the configuration table: key, the setting it sets, its type.
// Variable points at an int16_t (CfgBool, CfgInt), a double (CfgReal) or a
// std::string (CfgString).
struct ConfigEntry {
    const char* Name;
    void* Variable;
    int16_t Type;
};

// The nine rows, in listing order.
extern ConfigEntry CfgTable[];
extern const int CfgTableSize;

// Finds the file named after programPath, applies its lines to the table.
void CfgRead(const char* programPath, ConfigEntry* table, int rows);
// Reads the file as CfgRead does, but silently when there is none, and
// returns the first wrong line instead of ending the program: 0, or its
// error code 1..6 with the report CfgError writes in message.
int CfgReadQuietly(const char* programPath, ConfigEntry* table, int rows, std::string& message);
// Applies one line (already cut at ';' and not blank); 0, or the error code 1..6.
int CfgApplyLine(const char* line, ConfigEntry* table, int rows);
// Applies one line (already cut at ';' and not blank) or ends the program.
void CfgParseLine(const char* line, ConfigEntry* table, int rows, int lineNumber);
// Writes the message of code 1..6 for the line and ends the program with 99.
[[noreturn]] void CfgError(int code, int lineNumber);
// Writes the listing of current values to the error stream.
void CfgPrint(const ConfigEntry* table, int rows);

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
