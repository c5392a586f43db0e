// The listing of the settings in force, in table order.
#include "config/config.h"

#include <cstdio>
#include <string>

void CfgPrint(const ConfigEntry* table, int rows, const Config& config)
{
    // A row gives the address of its setting, for reading and writing alike;
    // the listing only reads through it.
    Config& values = const_cast<Config&>(config);
    std::fputs("\nCurrent defaults:\n\n", stderr);
    for (int i = 0; i < rows; ++i) {
        const ConfigEntry& row = table[i];
        const void* const setting = row.Setting(values);
        switch (row.Type) {
        case CfgBool:
            std::fprintf(stderr, *static_cast<const int16_t*>(setting) != 0
                                     ? "\t%-20s = TRUE\n" : "\t%-20s = FALSE\n", row.Name);
            break;
        case CfgInt:
            std::fprintf(stderr, "\t%-20s = %d\n", row.Name, *static_cast<const int16_t*>(setting));
            break;
        case CfgReal:
            std::fprintf(stderr, "\t%-20s = %lg\n", row.Name, *static_cast<const double*>(setting));
            break;
        case CfgString:
            std::fprintf(stderr, "\t%-20s = \"%s\"\n", row.Name,
                         static_cast<const std::string*>(setting)->c_str());
            break;
        }
    }
}
