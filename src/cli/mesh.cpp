// `mesh`: the surface sampled on the polygon writer's grid and written as a
// mesh file for other tools.
#include <string>

#include "cli/cli_internal.h"

int CliMesh(const CliMeshOptions& options, const char* programPath)
{
    CliSurface surface;
    SamplingSettings settings;
    if (const int status = CliLoadSurface(programPath, options.input, surface.state, settings))
        return status;
    std::string message, warning;
    const MeshExportResult result =
        MeshExport(surface.state, settings, options.mesh, options.output, message, warning);
    // Written all the same, as Save Function writes the mesh without them.
    if (!warning.empty())
        CliReport(options.input, 0, warning);
    switch (result) {
    case MeshWritten:
        return CliWritten;
    case MeshNotWritten:
        CliReportText(message);
        return CliFileError;
    case MeshMathFault:
        CliReport(options.input, 0, message);
        return CliMathFault;
    }
    return CliFileError;
}
