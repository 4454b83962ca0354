// Starting Tesk as a user does: the window it opens, the monitor's greeting in it, and the lines
// it prints when a ROM image is missing.
#include "user.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Startup, TheMonitorGreetsAtEveryScale) {
    struct Case {
        const char* settings;
        int scale;
    };
    // No settings file gives scale 2; the file may ask for 1, or for 3, which no prompt offers.
    for (const Case& c : {Case{"", 2}, Case{"pixelSize=1\n", 1}, Case{"pixelSize=3\n", 3}}) {
        SCOPED_TRACE(c.scale);
        User user{c.settings};
        user.start();
        EXPECT_EQ(user.session().windowSize(), std::pair(280 * c.scale, 192 * c.scale));
        EXPECT_TRUE(user.waitForGreeting()) << user.screen().dump();
        // The rest of the screen is empty but for the blinking cursor on the next line.
        const auto lines = user.screen().lines();
        EXPECT_TRUE(lines[1].empty() || lines[1] == "@");
        EXPECT_TRUE(std::all_of(lines.begin() + 2, lines.end(),
                                [](const std::string& line) { return line.empty(); }));
        EXPECT_EQ(user.quit(), 0);
        EXPECT_EQ(user.errors(), "");
    }
}

TEST(Startup, ChangedSettingsOutliveTheProgram) {
    User user;
    user.start();
    ASSERT_TRUE(user.waitForGreeting());
    ASSERT_TRUE(user.open('p', "Enter 1 or 2 for pixel size:"));
    ASSERT_TRUE(user.answer("Enter 1 or 2 for pixel size:", "1"));
    // The next keys go to the window once it has its new size and shows the screen again.
    ASSERT_TRUE(waitUntil(
        [&] {
            return user.session().windowSize() == std::pair(280, 192) && !user.prompt().open &&
                   user.screen().lines()[0] == "\\";
        },
        10s));
    ASSERT_TRUE(user.open('t', "Enter terminal speed:"));
    ASSERT_TRUE(user.answer("Enter terminal speed:", "200"));
    ASSERT_TRUE(user.waitForPrompt([](const PromptText& p) { return !p.open; }));
    user.session().ctrl('b');
    user.session().ctrl('c');
    EXPECT_EQ(user.quit(), 0);
    const std::string changed = "// Tesk Configuration - Do not change\n"
                                "pixelSize=1\nscanline=0\nterminalSpeed=200\nram8k=0\n"
                                "writeInRom=1\nfullscreen=0\nblinkCursor=0\nblockCursor=1\n";
    EXPECT_EQ(test::readFile(user.file("tesk.cfg")), changed);

    // The next start, in a new directory with that file, opens small with a steady block cursor
    // and, closed by its window's close button, writes the same file again.
    User again{changed};
    again.start();
    EXPECT_EQ(again.session().windowSize(), std::pair(280, 192));
    EXPECT_TRUE(again.waitForScreen([](const ScreenText& s) {
        return s.lines()[0] == "\\" && s.cursor() == std::pair(0, 1);
    })) << again.screen().dump();
    again.session().clickCloseButton();
    EXPECT_EQ(again.session().process().waitForExit(10s), 0);
    EXPECT_EQ(test::readFile(again.file("tesk.cfg")), changed);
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
        EXPECT_EQ(user.session().process().waitForExit(10s), 1);
        EXPECT_EQ(user.session().process().standardError(), c.message);
        EXPECT_EQ(test::readFile(user.file("tesk.cfg")), defaultSettings);
    }
}

} // namespace
} // namespace tesk::e2e
