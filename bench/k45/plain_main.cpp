// kestrune45-plain: the program with the plain forms of its two hot phases
// (for the benchmark only; the same library and command line as kestrune45).
#include "shell/kestrune45_command_line.h"
#include "plain_forms.h"

int main(int argc, char** argv) { return kestrune45::runCommandLine(argc, argv, kestrune45::plain::plainKernels()); }
