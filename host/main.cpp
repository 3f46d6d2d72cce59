/*
 * Passes the process arguments and exit code straight through to briskoMain.
 */
#include "src/main.h"

int main(int argc, char **argv)
{
    return briskoMain(argc, argv);
}
