// kestrune45: solves and simulates the life-cycle model of saving by single
// retirees in which medical spending is chosen together with consumption.
#include "shell/kestrune45_command_line.h"

int main(int argc, char** argv) { return kestrune45::runCommandLine(argc, argv, kestrune45::fastKernels()); }
