// The stand-ins for the machine services the program was designed around:
// the graphics library, the console, the mouse driver and the operating
// system's directory services, over two display backends (a window, or a
// script without a window).
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------- directories and files

// The current directory as a full path; empty when it cannot be read.
std::string DosGetCurrentDir();
// Makes path the current directory; false when it does not exist.
bool DosSetCurrentDir(const std::string& path);
// Looks for name in the current directory, then in each directory of PATH;
// the path under which it was found, or empty.
std::string DosSearchPath(const std::string& name);
// The directory the running program was started from (from argv[0] and the
// system), or empty when unknown.
std::string DosProgramDir();
// Remembers argv[0] for DosProgramDir.
void DosSetProgramName(const char* argv0);
