// kestrune20-plain: the program with the plain forms of its two hot phases
// (for the benchmark only; the same library, command line and phases as
// apps/kestrune20.cpp).
#include "shell/kestrune20_command_line.h"
#include "kestrune20/run.h"
#include "plain_forms.h"

int main(int argc, char** argv) {
    using namespace kestrune20;
    kestrune::installTermination(program().name, kestrune::kRuntimeExitReason);
    try {
        kestrune::RunOptions options;
        if (!kestrune::parseCommandLine(program(), argc, argv, options)) return kestrune::programEnds(0);
        const long long startMs = kestrune::processMilliseconds();
        kestrune::ProgressDisplay display(program().name, options.progress, options.progressInPlace);
        kestrune::ExtraText manifest = kestrune::manifestFor(program(), options, argc, argv, 1);
        const Inputs inputs = loadInputs(options.iofilesPath);
        RunSettings settings = kestrune::settingsFor(options, display, startMs);
        settings.record = std::move(manifest);

        run(inputs, settings, kestrune::wholeRun(), {plain::solvePeriodPlainly, plain::writeRuleText});

        display.finish();
        return kestrune::programEnds(0);
    } catch (...) {
        return kestrune::programFails(program().name);
    }
}
