// The global settings with their start values, and the configuration table
// that points at them.
#include "config/config.h"

SamplingSettings Sampling;
int16_t GraphDriver = 0;
int16_t Mouse = 0;

ConfigEntry CfgTable[] = {
    {"UMin", &Sampling.UMin, CfgReal},
    {"UMax", &Sampling.UMax, CfgReal},
    {"VMin", &Sampling.VMin, CfgReal},
    {"VMax", &Sampling.VMax, CfgReal},
    {"NumOfSamples", &Sampling.NumOfSamples, CfgInt},
    {"NumOfIsoLines", &Sampling.NumOfIsoLines, CfgInt},
    {"GraphDriver", &GraphDriver, CfgInt},
    {"DblBuffer", &Sampling.DblBuffer, CfgBool},
    {"Mouse", &Mouse, CfgBool},
};
const int CfgTableSize = sizeof CfgTable / sizeof CfgTable[0];
