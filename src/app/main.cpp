// clutch: the game. Plays in a window, or headless for tests and simulation.
#include "app/Drivers.h"
#include "app/Options.h"

#include <cstdio>

int main(int argc, char** argv) {
    auto options = clutch::parseOptions(argc, argv);
    // A parse failure goes to stderr with status 2, which keeps stdout for the help and version
    // texts.
    if (!options) {
        std::fprintf(stderr, "clutch: %s (clutch --help lists the options)\n", options.message().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(clutch::usageText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("clutch %s\n", CLUTCH_VERSION);
        return 0;
    }
    // A save command wins over the headless choice, and whichever function runs here supplies the
    // process's exit status.
    if (clutch::isSaveCommand(*options)) return clutch::runSaveCommand(*options);
    return options->headless ? clutch::runHeadless(*options) : clutch::runWindow(*options);
}
