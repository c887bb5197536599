// kestrune20: solves and simulates the life-cycle model of single retirees
// with exogenous medical costs and a random return on savings.
#include "shell/kestrune20_command_line.h"

int main(int argc, char** argv) { return kestrune20::runCommandLine(argc, argv, kestrune20::fastKernels()); }
