// Test programs run SDL for real, with its dummy video driver, so no display is needed.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The programs the tests start (and the tests themselves) read ROM images from the working
    // directory only, as each test arranges it, not from an installed or the source folder;
    // the tests of the installed program lift this.
    setenv("TESK_ROM_DIR", "", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
