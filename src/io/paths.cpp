// File names of the files written and read beside another one.
#include <string>

#include "io/io.h"

std::string IoReplaceExtension(const std::string& path, const char* extension)
{
    const std::size_t separator = path.find_last_of('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}
