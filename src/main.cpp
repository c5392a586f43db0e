// The entry point: the added command-line forms go to the command-line
// module, every other command line to the program frame (which looks only for -z).
#include "cli/cli.h"
#include "frame/frame.h"

int main(int argc, char** argv)
{
    if (CliSelects(argc, argv))
        return CliRun(argc, argv);
    MainStart(argc, argv);
}
