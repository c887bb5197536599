// kestrune20-demo-inputs: writes a complete, realistic kestrune20 input set.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "base/errors.h"
#include "driver/run_frame.h"
#include "shell/tool_main.h"
#include "shell/tool_options.h"
#include "kestrune20/demo_data.h"

// Turns the command line into a target directory and a DemoOptions, creates the directory, and
// writes the demo input set there. The work runs inside runTool, whose result becomes the exit
// status.
int main(int argc, char** argv) {
    return kestrune::runTool("kestrune20-demo-inputs", [&]() -> int {
        kestrune20::DemoOptions options;
        std::string dir;
        CLI::App app{"Writes a complete, realistic kestrune20 input set (ages 70 to 102) into DIR.",
                     "kestrune20-demo-inputs"};
        app.option_defaults()->always_capture_default();
        app.add_option("dir", dir, "Directory to write the matrix files into (created if missing)")->required();
        app.add_option("--people", options.people, "Number of simulated individuals (numSim)")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_option("--periods", options.periods, "Simulated periods after period 0 (numSimPeriods)")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
        app.add_option("--seed", options.seed, "Seed of the random draws")->capture_default_str();
        // A false return, as for help, ends the tool with status 0 before the directory is
        // created, so nothing is written.
        if (!kestrune::parseToolOptions(app, argc, argv)) return 0;
        // The directory has to exist before the files are written into it.
        kestrune::createDirectories(dir);
        kestrune20::writeDemoInputs(dir, options);
        return 0;
    });
}
