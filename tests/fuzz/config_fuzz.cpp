// Any bytes as one configuration line: applied or refused, never a crash.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The reader hands lines of at most 127 characters, cut at ';', to the parser.
    std::string line(reinterpret_cast<const char*>(data), size < 127 ? size : 127);
    line = line.c_str();
    if (std::size_t comment = line.find(';'); comment != std::string::npos)
        line.erase(comment);
    // The program's rows, and a text row that no row of the program has.
    static std::string text;
    static const ConfigEntry textRow = {"Text", [](Config&) -> void* { return &text; }, CfgString};
    Config config;
    // A status outside the six codes would reach CfgError, which has no
    // message for it; returning -1 only keeps an input out of the corpus.
    int code = CfgApplyLine(line.c_str(), CfgTable, CfgTableSize, config);
    if (code == 6)
        code = CfgApplyLine(line.c_str(), &textRow, 1, config);
    if (code < 0 || code > 6)
        std::abort();
    return 0;
}
