// The game's entry point (the window and headless drivers come next).
#include <cstdio>

int main() {
    std::printf("clutch %s\n", CLUTCH_VERSION);
    return 0;
}
