// Which form a command line asks for, and the running of it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli/cli_internal.h"
#include "expr/expr.h"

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

// Runs a form so that nothing it throws ends the program unreported: a math
// fault that no step took (one met while a derivative's constants are
// folded) is a math fault as any other, and memory short is a file that
// could not be written. The unwinding has removed what was begun of output.
template <typename Form>
int CliGuarded(const std::string& input, const std::string& output, const Form& form)
{
    try {
        return form();
    } catch (const MainJumpPoint&) {
        const char* fault = FpeTakeMessage();
        CliReport(input, 0, fault != nullptr ? fault : "Math fault");
        return CliMathFault;
    } catch (const std::bad_alloc&) {
        CliReport(output, 0, "out of memory");
        return CliFileError;
    } catch (const std::exception& error) {
        CliReport(output, 0, error.what());
        return CliFileError;
    }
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
        if (!problem.empty())
            return CliUsageError("render", problem);
        return CliGuarded(options.input, options.output, [&] { return CliRender(options, programPath); });
    }
    case CliFormMesh: {
        CliMeshOptions options;
        const std::string problem = CliParseMesh(argc, argv, options);
        if (!problem.empty())
            return CliUsageError("mesh", problem);
        return CliGuarded(options.input, options.output, [&] { return CliMesh(options, programPath); });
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
