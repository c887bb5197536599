// kestrune20-plain: the program with the plain forms of its two hot phases
// (for the benchmark only; the same library and command line as kestrune20).
#include "shell/kestrune20_command_line.h"
#include "plain_forms.h"

int main(int argc, char** argv) { return kestrune20::runCommandLine(argc, argv, kestrune20::plain::plainKernels()); }
