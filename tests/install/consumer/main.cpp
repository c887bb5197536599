// A downstream program: one lean kestrune20 run of the inputs in argv[1].
#include <iostream>

#include "kestrune20/run.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    kestrune20::RunSettings settings;
    settings.threads = 2;
    settings.messages = [](std::string_view) {};
    const kestrune20::Results results = kestrune20::run(kestrune20::loadInputs(argv[1]), settings);
    std::cout << "simulated " << results.numSim << " people, " << results.panels.size() << " panels\n";
}
