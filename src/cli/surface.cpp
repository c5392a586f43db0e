// The steps both drawing forms take before they sample: the configuration
// as at start-up, and the function file read strictly.
#include <string>

#include "cli/cli_internal.h"
#include "config/config.h"
#include "expr/expr.h"
#include "io/io.h"
#include "params/params.h"

int CliLoadSurface(const char* programPath, const std::string& input, SurfaceState& surface,
                   SamplingSettings& settings)
{
    Config config;
    std::string message;
    if (CfgReadQuietly(programPath, CfgTable, CfgTableSize, config, message) != 0) {
        CliReportText(message);
        return CliFileError;
    }
    settings = config.Sampling;
    ParamClampCounts(settings);
    // The mouse setting is left unread: nobody is there to stop the drawing
    // with a button, and the ui's mouse stays off.
    FpeSetTrap();

    FunFileFault fault;
    if (!FunLoadStrictly(surface, settings, input, fault)) {
        CliReport(input, fault.line, fault.message);
        return CliFileError;
    }
    FunCanonicalTexts(surface);
    surface.Loaded = true;
    return CliWritten;
}
