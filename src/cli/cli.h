// The command-line forms beside the interactive program: render a function
// file to an image, export it as a mesh, and print the usage or the version.
// They run without a window, print nothing on success and never wait for a key.
#pragma once

// True when the first argument selects one of the forms below (render, mesh,
// --help, --version); any other command line is the interactive program's.
bool CliSelects(int argc, char** argv);
// Runs the form that argv selects; the exit status: 0 written, 1 wrong usage,
// 2 a file that cannot be read, parsed or written, 3 a math fault while sampling.
int CliRun(int argc, char** argv);

// The exit statuses of CliRun.
enum CliStatus {
    CliWritten = 0,
    CliUsage = 1,
    CliFileError = 2,
    CliMathFault = 3,
};
