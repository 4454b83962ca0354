// Starting Tesk as a user does: the window it opens, the monitor's greeting in it, and the lines
// it prints when a ROM image is missing.
#include "user.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tesk::e2e {
namespace {

const std::string defaultSettings = "// Tesk Configuration - Do not change\n"
                                    "pixelSize=2\nscanline=0\nterminalSpeed=60\nram8k=0\n"
                                    "writeInRom=1\nfullscreen=0\nblinkCursor=1\nblockCursor=0\n";

TEST(Startup, WindowOfTheScaleFactorEndedByTheCloseButton) {
    struct Case {
        const char* settings;
        int width;
        int height;
        const char* pixelSizeLine;
    };
    for (const Case& c :
         {Case{"", 560, 384, "pixelSize=2\n"}, Case{"pixelSize=1\n", 280, 192, "pixelSize=1\n"}}) {
        SCOPED_TRACE(c.width);
        User user{c.settings, User::Roms::idleMonitor};
        user.start();
        EXPECT_EQ(user.session().windowSize(), std::pair(c.width, c.height));
        user.session().clickCloseButton();
        EXPECT_EQ(user.session().process().waitForExit(10s), 0);
        EXPECT_EQ(user.session().process().standardError(), "");
        EXPECT_NE(test::readFile(user.file("tesk.cfg")).find(c.pixelSizeLine), std::string::npos);
    }
}

TEST(Startup, MissingRomImagesAreReportedOnStandardError) {
    struct Case {
        const char* name;
        bool charmap;
        bool monitor;
        const char* message;
    };
    for (const Case& c : {Case{"no ROM at all", false, false, "Could not load character map\n"},
                          Case{"no character ROM", false, true, "Could not load character map\n"},
                          Case{"no monitor", true, false, "Could not load monitor\n"}}) {
        SCOPED_TRACE(c.name);
        User user{"", User::Roms::idleMonitor};
        if (!c.charmap) std::filesystem::remove(user.file("rom/charmap.rom"));
        if (!c.monitor) std::filesystem::remove(user.file("rom/monitor.rom"));
        user.launch();
        EXPECT_EQ(user.session().process().waitForExit(10s), 0);
        EXPECT_EQ(user.session().process().standardError(), c.message);
        EXPECT_EQ(test::readFile(user.file("tesk.cfg")), defaultSettings);
    }
}

} // namespace
} // namespace tesk::e2e
