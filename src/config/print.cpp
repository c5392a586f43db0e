// The listing of the settings in force, in table order.
#include "config/config.h"

#include <cstdio>
#include <string>

void CfgPrint(const ConfigEntry* table, int rows)
{
    std::fputs("\nCurrent defaults:\n\n", stderr);
    for (int i = 0; i < rows; ++i) {
        const ConfigEntry& row = table[i];
        switch (row.Type) {
        case CfgBool:
            std::fprintf(stderr, *static_cast<const int16_t*>(row.Variable) != 0
                                     ? "\t%-20s = TRUE\n" : "\t%-20s = FALSE\n", row.Name);
            break;
        case CfgInt:
            std::fprintf(stderr, "\t%-20s = %d\n", row.Name, *static_cast<const int16_t*>(row.Variable));
            break;
        case CfgReal:
            std::fprintf(stderr, "\t%-20s = %lg\n", row.Name, *static_cast<const double*>(row.Variable));
            break;
        case CfgString:
            std::fprintf(stderr, "\t%-20s = \"%s\"\n", row.Name,
                         static_cast<const std::string*>(row.Variable)->c_str());
            break;
        }
    }
}
