// `mesh`: the surface sampled on a grid and written as a mesh file for other
// tools, or as Save Function's polygon file.
#include <string>
#include <vector>

#include "cli/cli_internal.h"

int CliMesh(const CliMeshOptions& options, const char* programPath)
{
    CliSurface surface;
    SamplingSettings settings;
    if (const int status = CliLoadSurface(programPath, options.input, surface.state, settings))
        return status;
    std::string message;
    std::vector<std::string> warnings;
    const MeshExportResult result =
        MeshExport(surface.state, settings, options.mesh, options.output, message, warnings);
    // Said whether or not the file was written: each says what it is written without.
    for (const std::string& warning : warnings)
        CliReport(options.input, 0, warning);
    switch (result) {
    case MeshWritten:
        return CliWritten;
    case MeshNotWritten:
        CliReportText(message);
        return CliFileError;
    case MeshRefused:
        CliReport(options.input, 0, message);
        return CliFileError;
    case MeshMathFault:
        CliReport(options.input, 0, message);
        return CliMathFault;
    }
    return CliFileError;
}
