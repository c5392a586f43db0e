// Which form a command line asks for, and the running of it.
#include <cstdio>
#include <cstring>

#include "cli/cli_internal.h"

namespace {

enum CliForm {
    CliNone,
    CliFormRender,
    CliFormMesh,
    CliFormHelp,
    CliFormVersion,
};

struct CliFormName {
    const char* name;
    CliForm form;
};
constexpr CliFormName CliForms[] = {
    {"render", CliFormRender},
    {"mesh", CliFormMesh},
    {"--help", CliFormHelp},
    {"--version", CliFormVersion},
};

// Only the first argument chooses: anything else is the interactive program's.
CliForm CliFormOf(int argc, char** argv)
{
    if (argc < 2 || argv[1] == nullptr)
        return CliNone;
    for (const CliFormName& form : CliForms)
        if (std::strcmp(argv[1], form.name) == 0)
            return form.form;
    return CliNone;
}

}  // namespace

bool CliSelects(int argc, char** argv)
{
    return CliFormOf(argc, argv) != CliNone;
}

int CliRun(int argc, char** argv)
{
    // The configuration file is named after the program, as at start-up.
    const char* programPath = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "Varilume";
    switch (CliFormOf(argc, argv)) {
    case CliFormRender: {
        CliRenderOptions options;
        const std::string problem = CliParseRender(argc, argv, options);
        return problem.empty() ? CliRender(options, programPath) : CliUsageError("render", problem);
    }
    case CliFormMesh: {
        CliMeshOptions options;
        const std::string problem = CliParseMesh(argc, argv, options);
        return problem.empty() ? CliMesh(options, programPath) : CliUsageError("mesh", problem);
    }
    case CliFormHelp:
        std::fputs(CliHelpText, stdout);
        return CliWritten;
    case CliFormVersion:
        std::puts("varilume " VARILUME_VERSION);
        return CliWritten;
    case CliNone:
        break;
    }
    return CliUsage;
}
