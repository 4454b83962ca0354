// Tesk, an Apple 1 emulator. The command-line arguments are not used.
#include "shell/startup.h"

int main(int, char**) {
    return tesk::runEmulator();
}
