// The global settings with their start values, and the configuration table
// that points at them.
#include "config/config.h"

double UMin = -1.0;
double UMax = 1.0;
double VMin = -1.0;
double VMax = 1.0;
int16_t NumOfSamples = 50;
int16_t NumOfIsoLines = 20;
int16_t GraphDriver = 0;
int16_t DblBuffer = 0;
int16_t Mouse = 0;

ConfigEntry CfgTable[] = {
    {"UMin", &UMin, CfgReal},
    {"UMax", &UMax, CfgReal},
    {"VMin", &VMin, CfgReal},
    {"VMax", &VMax, CfgReal},
    {"NumOfSamples", &NumOfSamples, CfgInt},
    {"NumOfIsoLines", &NumOfIsoLines, CfgInt},
    {"GraphDriver", &GraphDriver, CfgInt},
    {"DblBuffer", &DblBuffer, CfgBool},
    {"Mouse", &Mouse, CfgBool},
};
const int CfgTableSize = sizeof CfgTable / sizeof CfgTable[0];
