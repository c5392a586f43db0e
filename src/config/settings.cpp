// The configuration table: one row per member of Config.
#include "config/config.h"

// Pairs a setting's name with a lambda that finds the member inside whichever Config it is given,
// so the table holds no pointers itself. The void* drops the member's type, so the tag in the same
// row must match it.
const ConfigEntry CfgTable[] = {
    {"UMin", [](Config& c) -> void* { return &c.Sampling.UMin; }, CfgReal},
    {"UMax", [](Config& c) -> void* { return &c.Sampling.UMax; }, CfgReal},
    {"VMin", [](Config& c) -> void* { return &c.Sampling.VMin; }, CfgReal},
    {"VMax", [](Config& c) -> void* { return &c.Sampling.VMax; }, CfgReal},
    {"NumOfSamples", [](Config& c) -> void* { return &c.Sampling.NumOfSamples; }, CfgInt},
    {"NumOfIsoLines", [](Config& c) -> void* { return &c.Sampling.NumOfIsoLines; }, CfgInt},
    {"GraphDriver", [](Config& c) -> void* { return &c.GraphDriver; }, CfgInt},
    {"DblBuffer", [](Config& c) -> void* { return &c.Sampling.DblBuffer; }, CfgBool},
    {"Mouse", [](Config& c) -> void* { return &c.Mouse; }, CfgBool},
};
// Counted from the array itself, so adding or removing a row needs no edit here; the rows above
// give 9.
const int CfgTableSize = sizeof CfgTable / sizeof CfgTable[0];
