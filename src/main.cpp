// The entry point: everything happens in the program frame.
#include "frame/frame.h"

int main(int argc, char** argv)
{
    MainStart(argc, argv);
}
