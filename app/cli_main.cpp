/*
 * Hands the command line to RunConsole, whose result becomes the exit status.
 */
#include "app/ConsoleRun.h"

int main(int argc, char** argv) {
    return tavrin::RunConsole(argc, argv);
}
